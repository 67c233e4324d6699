// Reads a program's resources back as Windows does and compares them with what the build meant
// to put there: the version information, the icon (every image the same bytes as the .ico file
// it was made from) and the one manifest with its settings.
// Usage: resource_probe PROGRAM.EXE ICON.ICO FILEVERSION PRODUCTVERSION DESCRIPTION
// Prints a line per fault and exits 1 when there was one.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Counts each Fail call across all checks; main turns a nonzero count into exit code 1.
int failures = 0;

void Fail(const std::wstring& text) {
  std::fwprintf(stdout, L"FAIL: %ls\n", text.c_str());
  ++failures;
}

// Returns an empty vector when the file cannot be opened, which CheckIcon's size check then
// reports.
std::vector<unsigned char> ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian 16-bit read: bytes 0x34, 0x12 give 0x1234.
unsigned Word(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}
// Two words, low first: bytes 0x78, 0x56, 0x34, 0x12 give 0x12345678.
std::uint32_t Dword(const unsigned char* p) {
  return Word(p) | (std::uint32_t{Word(p + 2)} << 16);
}

// Each early return ends only this check; main still runs the others.
void CheckVersion(const std::wstring& program, const std::wstring& fileVersion,
                  const std::wstring& productVersion, const std::wstring& description) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return Fail(L"no version information");
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, info.data()))
    return Fail(L"GetFileVersionInfoW failed");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query gives the fixed record, which must be complete and carry the fixed signature
  // before its fields are read.
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
    return Fail(L"no fixed version record");
  wchar_t numbers[64];
  // The four 16-bit parts are printed high word first: MS 0x00020003 and LS 0x00040005 read
  // 2.3.4.5.
  swprintf(numbers, 64, L"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
           LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
           LOWORD(fixed->dwFileVersionLS));
  if (numbers != fileVersion)
    Fail(L"file version " + std::wstring(numbers) + L", not " + fileVersion);
  // Only the numbers are compared here; the ProductVersion string is checked against its argument
  // below.
  if (fixed->dwProductVersionMS != fixed->dwFileVersionMS ||
      fixed->dwProductVersionLS != fixed->dwFileVersionLS)
    Fail(L"the product version's numbers differ from the file version's");
  if (fixed->dwFileType != VFT_APP) Fail(L"the file type is not an application");

  struct Translation {
    WORD language;
    WORD codePage;
  }* translation = nullptr;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation))
    return Fail(L"no translation in the version information");
  wchar_t block[64];
  // Strings are looked up under the first translation as eight hex digits: language 0x0409 with
  // code page 0x04B0 gives 040904b0.
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
           translation->codePage);
  // Keeps the part after the last backslash or slash. With neither, npos + 1 wraps to 0 and the
  // whole argument is kept.
  std::wstring name = program.substr(program.find_last_of(L"\\/") + 1);
  const struct {
    const wchar_t* key;
    std::wstring expected;
  } strings[] = {{L"FileDescription", description},
                 {L"ProductVersion", productVersion},
                 {L"ProductName", L"Glacien"},
                 {L"OriginalFilename", name},
                 {L"FileVersion", fileVersion}};
  for (const auto& [key, expected] : strings) {
    wchar_t* value = nullptr;
    // A missing key and a null value both count as absent.
    if (!VerQueryValueW(info.data(), (block + std::wstring(key)).c_str(),
                        reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
      Fail(std::wstring(L"no ") + key);
    } else if (value != expected) {
      Fail(std::wstring(key) + L" is \"" + value + L"\", not \"" + expected + L"\"");
    }
  }
}

void CheckIcon(HMODULE module, const std::wstring& program, const std::wstring& icoFile) {
  const std::vector<unsigned char> ico = ReadFile(icoFile);
  // An .ico file begins with a 6-byte header: a type word at offset 2 that must be 1, and the
  // image count at offset 4.
  if (ico.size() < 6 || Word(&ico[2]) != 1) return Fail(L"cannot read " + icoFile);
  const unsigned icoCount = Word(&ico[4]);

  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  if (found == nullptr) return Fail(L"no icon group 1");
  const auto* group = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  // The group resource has the same 6-byte header, so its count is at offset 4 too.
  const unsigned count = Word(group + 4);
  if (count != icoCount)
    Fail(L"the icon has " + std::to_wstring(count) + L" images, the .ico file " +
         std::to_wstring(icoCount));
  // The group's entries (14 bytes) follow the .ico file's (16 bytes) in order, with the
  // resource id of each image in place of its offset.
  for (unsigned i = 0; i < count && i < icoCount; ++i) {
    // The loop stops at the smaller count, so neither table is read past its entries when the
    // counts differ; that difference is reported above.
    const unsigned char* entry = group + 6 + 14 * i;
    const unsigned char* icoEntry = &ico[6 + 16 * i];
    // A width byte of 0 stands for 256 pixels.
    const unsigned width = entry[0] == 0 ? 256 : entry[0];
    const std::uint32_t size = Dword(icoEntry + 8);
    const std::uint32_t offset = Dword(icoEntry + 12);
    HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(Word(entry + 12)), RT_ICON);
    // The bounds check comes before memcmp, so a bad offset in the .ico file stops the comparison
    // before the read.
    if (image == nullptr || SizeofResource(module, image) != size || offset + size > ico.size() ||
        std::memcmp(LockResource(LoadResource(module, image)), &ico[offset], size) != 0)
      Fail(L"the " + std::to_wstring(width) + L" pixel image differs from the .ico file's");
  }

  // Windows' own reading: an icon at 32 pixels from the resource, and the shell's count.
  HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
  ICONINFO iconInfo{};
  BITMAP bitmap{};
  // Short-circuiting stops at the first failure and may leave iconInfo zeroed, which is why the
  // cleanup below checks each handle.
  if (icon == nullptr || !GetIconInfo(icon, &iconInfo) ||
      GetObjectW(iconInfo.hbmColor, sizeof bitmap, &bitmap) == 0 || bitmap.bmWidth != 32) {
    Fail(L"LoadImage gave no 32 pixel icon");
  }
  if (iconInfo.hbmColor != nullptr) DeleteObject(iconInfo.hbmColor);
  if (iconInfo.hbmMask != nullptr) DeleteObject(iconInfo.hbmMask);
  if (icon != nullptr) DestroyIcon(icon);
  // With index -1, ExtractIconExW returns how many icons the file holds.
  if (ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0) < 1)
    Fail(L"the shell finds no icon in the program");
}

// Called once per manifest name. An integer id arrives as a small value in the name pointer, so it
// is stored as a number and compared with 1.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(names)->push_back(reinterpret_cast<ULONG_PTR>(name));
  return TRUE;
}

void CheckManifest(HMODULE module) {
  std::vector<ULONG_PTR> names;
  EnumResourceNamesW(module, RT_MANIFEST, CountName, reinterpret_cast<LONG_PTR>(&names));
  // Exactly one manifest, named by the integer id 1.
  if (names.size() != 1 || names[0] != 1)
    return Fail(L"not exactly one manifest, with id 1: " + std::to_wstring(names.size()));
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  const std::string manifest(bytes, SizeofResource(module, found));
  // Each setting is found by plain substring search, so attribute order, quoting and spacing must
  // match exactly.
  for (const char* needed :
       {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "level=\"asInvoker\"",
        ">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>"}) {
    if (manifest.find(needed) == std::string::npos)
      Fail(L"the manifest lacks " + std::wstring(needed, needed + std::strlen(needed)));
  }
  if (manifest.find("activeCodePage") != std::string::npos)
    Fail(L"the manifest sets an active code page");
}

}  // namespace

int main() {
  int count = 0;
  // The wide command line keeps non-ASCII paths and descriptions intact; count includes the probe
  // itself, hence 6.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (count != 6) {
    std::fwprintf(stderr,
                  L"usage: resource_probe PROGRAM ICO FILEVERSION PRODUCTVERSION "
                  L"DESCRIPTION\n");
    // Exit code 2 marks wrong usage, apart from 1 for found faults.
    return 2;
  }
  const std::wstring program = argv[1];
  // Version information is read by path, so it is checked even when the module cannot be loaded.
  CheckVersion(program, argv[3], argv[4], argv[5]);
  // Loaded only as data and image resources, so none of the program's code runs while its
  // resources are read.
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    Fail(L"cannot load the program as resources");
  } else {
    CheckIcon(module, program, argv[2]);
    CheckManifest(module);
    FreeLibrary(module);
  }
  std::fwprintf(stdout, L"%ls: %d faults\n", program.c_str(), failures);
  return failures == 0 ? 0 : 1;
}
