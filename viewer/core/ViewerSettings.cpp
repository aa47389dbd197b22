/*
 * Moves the viewer's settings between memory and one section of the configuration file. Read fills
 * the struct key by key with a fallback for each, and Write puts the same keys back.
 * ConfiguredMaxRows is shared by both and fetches the row limit from the file at each call.
 * ReportOptionsFromConfig goes through Read as well, so a report follows what the file holds, not
 * changes still unsaved in another TViewerSettings.
 */
#include "viewer/core/ViewerSettings.h"

#include "shell/core/IniFile.h"

namespace qv {

namespace {

const char* const kSection = "Viewer Window";

}  // namespace

// Overwrites every field, so edits not yet written are lost. The fallbacks repeat the member
// initialisers in the header; change both together.
void TViewerSettings::Read() {
  TIniFile ini = ConfigIni();
  WindowPos = ini.ReadString(kSection, "WindowPos", "");
  Toolbar = ini.ReadBool(kSection, "Toolbar", true);
  Statusbar = ini.ReadBool(kSection, "Statusbar", true);
  MakeBackups = ini.ReadBool(kSection, "MakeBackups", true);
  // Set first, so that anything StrToFont leaves alone holds the default and not the font of an
  // earlier Read.
  Font = TStoredFont{"Courier New", 9};
  StrToFont(ini.ReadString(kSection, "Font", "Courier New;9"), Font);
  SimilarColor = static_cast<uint32_t>(ini.ReadInteger(kSection, "SimilarColor", 0xFF0000));
  DifferentColor = static_cast<uint32_t>(ini.ReadInteger(kSection, "DifferentColor", 0x0000FF));
  MissingColor = static_cast<uint32_t>(ini.ReadInteger(kSection, "MissingColor", 0xC0C0C0));
  MissingStyle =
      static_cast<TMissingStyle>(static_cast<int>(ini.ReadInteger(kSection, "MissingStyle", 2)));
  HorizLines = ini.ReadBool(kSection, "HorizLines", false);
  DiffSelectStyle = static_cast<int>(ini.ReadInteger(kSection, "DiffSelectStyle", 0));
  FirstDifference = ini.ReadBool(kSection, "FirstDifference", true);
  ReportFont1 = ini.ReadString(kSection, "ReportFont1", "Arial;10");
  ReportFont2 = ini.ReadString(kSection, "ReportFont2", "Courier;10");
  ReportStyle = ini.ReadInteger(kSection, "ReportStyle", 0);
  MaxRows = ConfiguredMaxRows();
}

void TViewerSettings::Write() const {
  TIniFile ini = ConfigIni();
  ini.WriteString(kSection, "WindowPos", WindowPos);
  ini.WriteBool(kSection, "Toolbar", Toolbar);
  ini.WriteBool(kSection, "Statusbar", Statusbar);
  ini.WriteBool(kSection, "MakeBackups", MakeBackups);
  ini.WriteString(kSection, "Font", FontToStr(Font));
  ini.WriteInteger(kSection, "SimilarColor", static_cast<long>(SimilarColor));
  ini.WriteInteger(kSection, "DifferentColor", static_cast<long>(DifferentColor));
  ini.WriteInteger(kSection, "MissingColor", static_cast<long>(MissingColor));
  ini.WriteInteger(kSection, "MissingStyle", static_cast<int>(MissingStyle));
  ini.WriteBool(kSection, "HorizLines", HorizLines);
  ini.WriteInteger(kSection, "DiffSelectStyle", DiffSelectStyle);
  ini.WriteBool(kSection, "FirstDifference", FirstDifference);
  ini.WriteString(kSection, "ReportFont1", ReportFont1);
  ini.WriteString(kSection, "ReportFont2", ReportFont2);
  ini.WriteInteger(kSection, "ReportStyle", ReportStyle);
  // Compares with the file as it is now, not as Read found it. With -5 stored, Read gives 2000000
  // and an unchanged MaxRows leaves the -5 in place.
  if (MaxRows != ConfiguredMaxRows()) ini.WriteInteger(kSection, "MaxRows", MaxRows);
}

int32_t ConfiguredMaxRows() {
  long v = ConfigIni().ReadInteger(kSection, "MaxRows", TTextComparison::kDefaultMaxRows);
  // Zero passes, since it means no limit; only negative numbers fall back.
  if (v < 0) return TTextComparison::kDefaultMaxRows;
  // Capped before narrowing: 3000000000 becomes 2147483647 instead of wrapping to a negative
  // limit.
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

DifferencesReportOptions ReportOptionsFromConfig() {
  TViewerSettings s;
  s.Read();
  DifferencesReportOptions opt;
  opt.SetReportStyle(s.ReportStyle);
  opt.maxRows = s.MaxRows;
  opt.headerFont = s.ReportFont1;
  opt.bodyFont = s.ReportFont2;
  return opt;
}

}  // namespace qv
