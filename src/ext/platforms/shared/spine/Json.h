// The runtime's own small JSON tree parser: nodes linked as first child and next sibling, member
// names kept on the nodes, lookups by name ignoring the case of ASCII letters.
#pragma once

namespace spine {

enum JsonType : int {
  JSON_FALSE = 0,
  JSON_TRUE = 1,
  JSON_NULL = 2,
  JSON_NUMBER = 3,
  JSON_STRING = 4,
  JSON_ARRAY = 5,
  JSON_OBJECT = 6,
};

struct Json {
  Json* next;
  Json* child;
  int type;
  int size;  // children of an array or object
  char* valueString;
  int valueInt;
  float valueFloat;
  char* name;

  // The root of the tree, or null (then GetError points where parsing failed). Text after the
  // root value is ignored. Nesting deeper than kMaxDepth fails.
  static Json* Parse(const char* text);
  static const char* GetError();
  // Frees the node, its children, its following siblings and their texts.
  static void Dispose(Json* self);

  static Json* GetItem(const Json* object, const char* name);
  static const char* GetString(const Json* object, const char* name, const char* defaultValue);
  static float GetFloat(const Json* object, const char* name, float defaultValue);
  static int GetInt(const Json* object, const char* name, int defaultValue);

  static constexpr int kMaxDepth = 512;
};

}  // namespace spine
