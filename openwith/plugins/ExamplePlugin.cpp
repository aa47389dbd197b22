// An example viewer plug-in. It shows nothing: it writes what the program
// handed it to "ExamplePlugin.log" beside the configuration file, one
// "key=value" line per call, so the exchange can be seen and checked.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_ini;

std::string Text(const unsigned char* s) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void Log(const std::string& key, const std::string& value) {
  std::string dir = g_ini;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  if (FILE* f = std::fopen((dir + "/ExamplePlugin.log").c_str(), "a")) {
    std::fprintf(f, "%s=%s\n", key.c_str(), value.c_str());
    std::fclose(f);
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void Info(unsigned char result[256]) {
  static const char kText[] = "Example plug-in: writes the file pair it is given to a log";
  result[0] = static_cast<unsigned char>(sizeof kText - 1);
  std::memcpy(result + 1, kText, sizeof kText - 1);
}

__attribute__((visibility("default"))) void SetIniFilename(const unsigned char* name) {
  g_ini = Text(name);
  Log("ini", g_ini);
}

#ifndef EXAMPLE_WITHOUT_VIEWER
__attribute__((visibility("default"))) void InvokeViewer(const unsigned char* left,
                                                         const unsigned char* right) {
  Log("left", Text(left));
  Log("right", Text(right));
}
#endif

}  // extern "C"
