/*
 * Translates the C library's LC_TIME formats into the picture notation and holds one shared copy
 * of the settings in force. Regional builds that copy on first use; setting or resetting it also
 * raises the generation number. No lock guards either, so callers on several threads have to keep
 * these calls apart.
 */
#include "platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <memory>

namespace qv::platform {

namespace {

unsigned gGeneration = 1;

std::unique_ptr<RegionalSettings>& Current() {
  static std::unique_ptr<RegionalSettings> current;
  return current;
}

// Turns a strftime format into the picture notation; the first character
// between fields becomes the separator.
std::string Picture(const std::string& fmt, std::string& separator) {
  // For example "%d.%m.%Y" gives "dd.MM.yyyy" with the separator "."; a format without one leaves
  // it empty for the caller to fill in.
  std::string out;
  separator.clear();
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%' || i + 1 >= fmt.size()) {
      if (separator.empty() && c != ' ' && !out.empty()) separator = std::string(1, c);
      out += c;
      continue;
    }
    char f = fmt[++i];
    // One modifier is skipped, so "%-d" gives "dd" just as "%d" does.
    if (f == 'E' || f == 'O' || f == '-' || f == '_' || f == '0') {
      if (i + 1 >= fmt.size()) break;
      f = fmt[++i];
    }
    switch (f) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "MM"; break;
      case 'b':
      case 'h': out += "MMM"; break;
      case 'y': out += "yy"; break;
      case 'Y':
      case 'G': out += "yyyy"; break;
      case 'H': out += "HH"; break;
      case 'k': out += "H"; break;
      case 'I': out += "hh"; break;
      case 'l': out += "h"; break;
      case 'M': out += "mm"; break;
      case 'S': out += "ss"; break;
      case 'p':
      case 'P': out += "AMPM"; break;
      case 'D':
        // A combined field brings its own separator, as its inner characters never reach the
        // literal branch above; one found earlier stays.
        out += "MM/dd/yy";
        if (separator.empty()) separator = "/";
        break;
      case 'F':
        out += "yyyy-MM-dd";
        if (separator.empty()) separator = "-";
        break;
      case 'T':
        out += "HH:mm:ss";
        if (separator.empty()) separator = ":";
        break;
      case 'R':
        out += "HH:mm";
        if (separator.empty()) separator = ":";
        break;
      case 'r':
        out += "hh:mm:ss AMPM";
        if (separator.empty()) separator = ":";
        break;
      default: break;
    }
  }
  return out;
}

}  // namespace

RegionalSettings RegionalFromLocale(const char* name) {
  RegionalSettings s;
  locale_t loc = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
  if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  if (!loc) return s;
  std::string sep;
  s.shortDate = Picture(nl_langinfo_l(D_FMT, loc), sep);
  s.dateSeparator = sep.empty() ? "/" : sep;
  s.longTime = Picture(nl_langinfo_l(T_FMT, loc), sep);
  s.timeSeparator = sep.empty() ? ":" : sep;
  s.morning = nl_langinfo_l(AM_STR, loc);
  s.afternoon = nl_langinfo_l(PM_STR, loc);
  for (int m = 0; m < 12; ++m) s.monthAbbrev[m] = nl_langinfo_l(ABMON_1 + m, loc);
  // The strings from nl_langinfo_l belong to the locale, so they are copied into s before it is
  // freed.
  freelocale(loc);
  return s;
}

const RegionalSettings& Regional() {
  auto& cur = Current();
  if (!cur) cur = std::make_unique<RegionalSettings>(RegionalFromLocale(""));
  return *cur;
}

void SetRegionalSettings(const RegionalSettings& s) {
  // The new copy is made before the old one is freed, so passing the result of Regional() works,
  // but references got from Regional() earlier dangle afterwards.
  Current() = std::make_unique<RegionalSettings>(s);
  ++gGeneration;
}

void ResetRegionalSettings() {
  Current().reset();
  ++gGeneration;
}

unsigned RegionalGeneration() { return gGeneration; }

}  // namespace qv::platform
