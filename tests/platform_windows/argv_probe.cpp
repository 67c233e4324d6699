// Stands in for a viewer: writes the file name it was started with to "<that file>.opened".
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count < 2) return 2;
  const std::wstring file = argv[1];
  FILE* out = _wfopen((file + L".opened").c_str(), L"wb");
  if (out == nullptr) return 1;
  fwrite(file.data(), sizeof(wchar_t), file.size(), out);
  fclose(out);
  return 0;
}
