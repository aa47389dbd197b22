// Rules values: any text loads, into the ranges the rules editor stores, and
// what is saved loads back to the same rules (text rules and folder criteria).
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "rules/core/FolderCompareRules.h"
#include "rules/core/RulesObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  using qv::fuzz::Broken;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TRulesObject rules;
  rules.LoadFromString(text);
  if (rules.TabWidth < 0 || rules.TabWidth > TRulesObject::kMaxTabWidth)
    Broken("tab width out of range");
  if (rules.InitialMatch() < TRulesObject::kMinInitialMatch ||
      rules.InitialMatch() > TRulesObject::kMaxInitialMatch)
    Broken("initial match out of range");
  if (rules.SkewTolerance() < 1 || rules.StartCol() < 1) Broken("skew or start column below 1");
  const std::string saved = rules.SaveToString();
  TRulesObject again;
  again.LoadFromString(saved);
  if (again.SaveToString() != saved)
    Broken("text rules change when saved and loaded", saved + "\n" + again.SaveToString());

  TFolderCompareRules criteria;
  criteria.LoadFromString(text);
  const std::string stored = criteria.SaveToString();
  TFolderCompareRules back;
  if (!back.LoadFromString(stored) || back.Flags != criteria.Flags)
    Broken("folder criteria change when saved and loaded", stored);
  // Each reads its own fields of one value and leaves the other's alone.
  TFolderCompareRules fromText;
  fromText.LoadFromString(saved + ";" + stored);
  if (fromText.Flags != criteria.Flags)
    Broken("the criteria lost among the text rules", saved + ";" + stored);
  TRulesObject fromBoth;
  fromBoth.LoadFromString(stored + ";" + saved);
  if (fromBoth.SaveToString() != saved)
    Broken("the text rules lost beside the criteria", stored + ";" + saved);
  return 0;
}
