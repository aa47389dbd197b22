// The folder comparison criteria of a rules set: which differences make a
// file pair a mismatch, the time tolerance, extension pairing and how contents
// are compared. The whole state is one flag word, stored as the "f" field of
// a rules value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class TFolderCompareRules {
 public:
  static constexpr uint32_t kCheckTimestamp = 0x0010;
  static constexpr uint32_t kCheckSize = 0x0020;
  static constexpr uint32_t kCheckArchive = 0x0040;
  static constexpr uint32_t kCheckSystem = 0x0080;
  static constexpr uint32_t kCheckHidden = 0x0100;
  static constexpr uint32_t kCheckReadonly = 0x0200;
  static constexpr uint32_t kCheckContents = 0x0400;
  static constexpr uint32_t kUseTimeTolerance = 0x0800;
  static constexpr uint32_t kIgnoreExtension = 0x1000;  // CheckExtension, inverted
  static constexpr uint32_t kUseTextBasedQC = 0x8000;
  static constexpr uint32_t kDefaultFlags = 0x1030;

  // Bits without a meaning are kept as read and written back.
  uint32_t Flags = kDefaultFlags;

  void Assign(const TFolderCompareRules& source) { Flags = source.Flags; }

  // "f" and the flag word in hexadecimal.
  std::string SaveToString() const;
  // Reads the last "f" field of a whole rules value, after resetting to the
  // default word. An unreadable "f" field ends the reading with the word
  // reached so far; the result is then false.
  bool LoadFromString(std::string_view text);

  bool Flag(uint32_t bit) const { return (Flags & bit) != 0; }
  void SetFlag(uint32_t bit, bool on) { Flags = on ? (Flags | bit) : (Flags & ~bit); }

#define QV_CRITERION(Prop)                    \
  bool Prop() const { return Flag(k##Prop); } \
  void Set##Prop(bool on) { SetFlag(k##Prop, on); }
  QV_CRITERION(CheckTimestamp)
  QV_CRITERION(UseTimeTolerance)
  QV_CRITERION(CheckSize)
  QV_CRITERION(CheckArchive)
  QV_CRITERION(CheckSystem)
  QV_CRITERION(CheckHidden)
  QV_CRITERION(CheckReadonly)
  QV_CRITERION(CheckContents)
  QV_CRITERION(UseTextBasedQC)
#undef QV_CRITERION
  bool CheckExtension() const { return !Flag(kIgnoreExtension); }
  void SetCheckExtension(bool on) { SetFlag(kIgnoreExtension, !on); }
};

}  // namespace qv
