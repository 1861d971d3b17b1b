// The database's side of project XML writing: field values, links, object elements and table
// elements handed to a project writer, which decides how they look.
#include "baselib/Utf8String.h"
#include "baselib/XMLNameIds.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/KestruneObject.h"
#include "datastruct/ProjectFileWriter.h"
#include "datastruct/Table.h"
#include "datastruct/TypeGroup.h"

namespace {


// Writes the four link attributes: parent flag, target index, target table and link-any flag.
// TLink::Write and WriteLinkList both use it, so a single link and each entry of a list carry the
// same attributes.
void WriteLinkAttributes(TProjectFileWriter* writer, const TLink& link) {
  writer->WriteBoolAttribute(kNameParentLink, link.IsParentLink());
  writer->WriteIntAttribute(kNameId, link.GetTarget().GetIndex());
  writer->WriteIntAttribute(kNameTableId, link.GetTarget().GetTable());
  writer->WriteBoolAttribute(kNameLinkAny, link.IsLinkAny());
}

// Keeps the low 24 bits and treats bit 23 as the sign. For example, 0x7FFFFF stays 8388607, and
// 0x800000 (a table's next index once it is full) becomes 8388608 - 16777216 = -8388608.
int SignExtend24(int value) {
  const auto u = static_cast<uint32_t>(value) & 0xFFFFFFu;
  return (u & 0x800000u) ? static_cast<int>(u) - 0x1000000 : static_cast<int>(u);
}


}  // namespace

// Nothing is written without a writer. The link is one tag holding only attributes, closed without
// child elements.
void TLink::Write(TProjectFileWriter* writer, TFieldId field) const {
  if (!writer) return;
  writer->OpenTag(field);
  WriteLinkAttributes(writer, *this);
  writer->CloseTag(false);
}

// A wrapper element named after the field holds one kNameLink tag per link, in vector order. An
// empty vector still writes the opening and closing wrapper.
void WriteLinkList(TProjectFileWriter* writer, TFieldId field, const std::vector<TLink>& links) {
  if (!writer) return;
  writer->OpenElement(field);
  for (const TLink& link : links) {
    writer->OpenTag(kNameLink);
    WriteLinkAttributes(writer, link);
    writer->CloseTag(false);
  }
  writer->CloseElement(field);
}

// Scalar field types become attributes of the currently open tag. Any other type code writes
// nothing here; list and compound types go through WriteValueElement.
void WriteValueAttribute(TProjectFileWriter* writer, int code, TFieldId field, void* slot) {
  if (!writer) return;
  switch (code) {
    case t_bool: writer->WriteBoolAttribute(field, GetRefBool(slot)); break;
    case t_int: writer->WriteIntAttribute(field, GetRefInt(slot)); break;
    case t_string: writer->WriteStringAttribute(field, GetRefString(slot)); break;
    case t_path: writer->WriteStringAttribute(field, GetRefPath(slot)); break;
    case t_float: writer->WriteFloatAttribute(field, GetRefFloat(slot)); break;
    default: break;
  }
}

// Compound and list types become child elements. The result is true in every case, including a
// null writer and a type code that is not listed.
bool WriteValueElement(TProjectFileWriter* writer, int code, TFieldId field, void* slot) {
  if (!writer) return true;
  switch (code) {
    case t_rects: writer->WriteRectList(field, GetRefVRect(slot)); break;
    case t_sprites: writer->WriteSpriteList(field, GetRefVSprite(slot)); break;
    case t_points: writer->WritePointList(field, GetRefVPoint(slot)); break;
    case t_strings: writer->WritePathList(field, GetRefVString(slot)); break;
    case t_paths: writer->WritePathList(field, GetRefVPath(slot)); break;
    case t_ints: writer->WriteIntList(field, GetRefVInt(slot)); break;
    case t_floats: writer->WriteFloatList(field, GetRefVFloat(slot)); break;
    case t_point: writer->WritePoint(field, GetRefPoint(slot)); break;
    case t_rect: writer->WriteRect(field, GetRefRect(slot)); break;
    case t_sprite: writer->WriteSprite(field, GetRefSprite(slot)); break;
    case t_link: GetRefLink(slot).Write(writer, field); break;
    case t_links: WriteLinkList(writer, field, GetRefLinks(slot)); break;
    case t_texts: writer->WriteTextList(field, GetRefVText(slot)); break;
    default: break;
  }
  return true;
}

// All attributes must be written before CloseTag(true) ends the opening tag. Only then may the
// field elements follow as children, and CloseElement ends the object's element. The result is
// false only when the writer, type group or owner is missing.
bool TDataGroup::Write(TProjectFileWriter* writer) {
  if (!writer || !m_typeGroup || !m_owner) return false;
  const int elementId = m_typeGroup->GetElementNameId();
  writer->OpenTag(elementId);
  writer->WriteStringAttribute(kNameName, m_name);
  writer->WriteIntAttribute(kNameId, m_owner->GetId().GetIndex());
  writer->WriteIntAttribute(kNameOrder, m_owner->GetOrder());
  writer->WriteIntAttribute(kNameLastModified, GetLastModified());
  ForEachCall(kWriteAttributes, writer, nullptr, nullptr);
  writer->CloseTag(true);
  ForEachCall(kWriteElements, writer, nullptr, nullptr);
  writer->CloseElement(elementId);
  return true;
}

// A type group that is not saved for this kind of file is never written. Otherwise the writer's
// version must fall in the group's savegame range or project range, depending on which kind it
// writes.
bool TTypeGroup::PrepareWrite(const TKedFile& writer) const {
  const bool savegame = writer.IsSavegame();
  if (!IsSaved(savegame)) return false;
  return savegame ? writer.IsVersionInRange(m_savegameFrom, m_savegameTo)
                  : writer.IsVersionInRange(m_projectFrom, m_projectTo);
}

// A table skipped because it lacks a writer or type group, or because PrepareWrite refuses it,
// still reports true. Objects are written in index order; null objects, objects without a data
// group and groups marked not saved are left out.
bool TTable::Write(TProjectFileWriter* writer) {
  if (!writer || !m_typeGroup || !m_typeGroup->PrepareWrite(*writer)) return true;
  writer->OpenTag(m_descriptionId);
  writer->WriteIntAttribute(kNameNewId, SignExtend24(m_nextIndex));
  writer->WriteIntAttribute(kNameVersionedId, m_versionedIndex);
  writer->WriteIntAttribute(kNameTableId, m_tableId);
  writer->CloseTag(true);
  for (TKestruneObject* object : Ordered()) {
    TDataGroup* group = object ? object->GetDataGroup() : nullptr;
    if (!group || group->IsNotSaved()) continue;
    group->Write(writer);
  }
  writer->CloseElement(m_descriptionId);
  return true;
}
