// kestool md5, id pack, id unpack.
#include <cstdio>

#include "baselib/MD5.h"
#include "datastruct/ObjectId.h"
#include "tools/kestool/Tool.h"

KESTOOL_COMMAND(CmdMd5, "md5", "TEXT", "MD5 of TEXT's UTF-8 bytes as 32 lower-case hex digits") {
  if (args.size() != 1) return ToolFail("usage: kestool md5 TEXT");
  // args[0] holds the command-line bytes as given, and exactly args[0].size() of them are hashed.
  std::printf("%s\n", MD5Hex(args[0].data(), args[0].size()).c_str());
  return 0;
}

KESTOOL_COMMAND(CmdIdPack, "id pack", "INDEX TABLE", "packed object id (signed decimal) of an index and a table") {
  // Parsed as long long so that out-of-range input is reported below instead of wrapping into int.
  long long index = 0, table = 0;
  if (args.size() != 2) return ToolFail("usage: kestool id pack INDEX TABLE");
  if (!ParseToolInt(args[0], index) || !ParseToolInt(args[1], table))
    return ToolFail("index and table must be whole numbers");
  // -8388608..8388607 is the signed 24-bit range, and together with the table check it keeps both
  // casts to int exact.
  if (index < -8388608 || index > 8388607) return ToolFail("index must lie in -8388608..8388607");
  if (table < -1 || table > 126) return ToolFail("table must lie in -1..126");
  std::printf("%d\n", PackObjectId(TObjectId(static_cast<int>(index), static_cast<int>(table))));
  return 0;
}

KESTOOL_COMMAND(CmdIdUnpack, "id unpack", "N", "index and table of a packed object id") {
  long long packed = 0;
  if (args.size() != 1) return ToolFail("usage: kestool id unpack N");
  // The bounds check runs before the cast, so a value such as 4294967296 is refused rather than
  // cut to 32 bits.
  if (!ParseToolInt(args[0], packed) || packed < INT32_MIN || packed > INT32_MAX)
    return ToolFail("N must be a 32-bit whole number");
  const TObjectId id = UnpackObjectId(static_cast<int>(packed));
  std::printf("%d %d\n", id.GetIndex(), id.GetTable());
  return 0;
}
