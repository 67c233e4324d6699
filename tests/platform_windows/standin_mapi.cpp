// A mail client's Simple MAPI as the tests need it: it records what it was handed, reads the
// attachment through the path it got, and answers with the codes the test asks for.
#include <windows.h>
// After windows.h:
#include <mapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// From the process's environment as the test sets it, not the C library's copy of it.
std::string Env(const char* name) {
  char value[1024];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

ULONG Code(const char* name) {
  const std::string value = Env(name);
  return value.empty() ? SUCCESS_SUCCESS : static_cast<ULONG>(std::stoul(value));
}

void Record(const std::string& line) {
  std::ofstream out(Env("GLACIEN_MAPI_RECORD"), std::ios::app | std::ios::binary);
  out << line << '\n';
}

}  // namespace

extern "C" {

__declspec(dllexport) ULONG WINAPI
    MAPILogon(ULONG_PTR, LPSTR, LPSTR, FLAGS flags, ULONG, LPLHANDLE session) {
  Record("logon " + std::to_string(flags));
  *session = 42;
  return (flags & MAPI_LOGON_UI) != 0 ? Code("GLACIEN_MAPI_LOGON_UI") : Code("GLACIEN_MAPI_LOGON");
}

__declspec(dllexport) ULONG WINAPI
    MAPISendMail(LHANDLE session, ULONG_PTR, lpMapiMessage m, FLAGS flags, ULONG) {
  Record("send session=" + std::to_string(session) + " flags=" + std::to_string(flags));
  Record(std::string("subject=") + m->lpszSubject);
  Record(std::string("note=") + m->lpszNoteText);
  Record("recipients=" + std::to_string(m->nRecipCount) +
         " class=" + std::to_string(m->lpRecips[0].ulRecipClass) +
         " name=" + m->lpRecips[0].lpszName + " address=" + m->lpRecips[0].lpszAddress);
  Record("files=" + std::to_string(m->nFileCount) + " name=" + m->lpFiles[0].lpszFileName +
         " position=" + std::to_string(static_cast<LONG>(m->lpFiles[0].nPosition)));
  std::ifstream attachment(m->lpFiles[0].lpszPathName, std::ios::binary);
  const std::string contents{std::istreambuf_iterator<char>(attachment),
                             std::istreambuf_iterator<char>()};
  Record("attachment=" + contents);
  return Code("GLACIEN_MAPI_SEND");
}

__declspec(dllexport) ULONG WINAPI MAPILogoff(LHANDLE session, ULONG_PTR, FLAGS, ULONG) {
  Record("logoff session=" + std::to_string(session));
  return SUCCESS_SUCCESS;
}
}
