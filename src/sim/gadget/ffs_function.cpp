/*
 * Serves the unit's USB function through FunctionFS files. The constructor writes a little-endian
 * descriptor blob and a strings blob to ep0, and only then opens the ep1 and ep2 endpoint files.
 * WaitEvents polls ep0 and answers every control request with a stall. ReadPacket, WriteReply and
 * StallIn act on the bulk endpoints and report failures as negative errno values.
 */
#include "sim/gadget/ffs_function.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sim/gadget/request_framer.h"

namespace glacien::sim {

namespace {

constexpr uint8_t kInEndpoint = 0x81;
constexpr uint8_t kOutEndpoint = 0x02;
constexpr uint16_t kMaxPacket = RequestFramer::kPacketSize;
constexpr uint16_t kLanguageEnglishUs = 0x0409;
constexpr const char* kInterfaceName = "Glacien cooling unit";

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void Patch32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutEndpoint(std::vector<uint8_t>& out, uint8_t address) {
  // The endpoint descriptor is 7 bytes: length, type, address (0x81 is IN, 0x02 is OUT), the bulk
  // attribute, a little-endian wMaxPacketSize of 64, and bInterval.
  out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address, USB_ENDPOINT_XFER_BULK});
  Put16(out, kMaxPacket);
  out.push_back(0);  // bInterval: unused for bulk
}

int OpenOrThrow(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + path);
  return fd;
}

void WriteAllOrThrow(int fd, const std::vector<uint8_t>& bytes, const std::string& what) {
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  if (n != static_cast<ssize_t>(bytes.size()))
    throw std::system_error(n < 0 ? errno : EIO, std::generic_category(),
                            "FunctionFS refused the " + what);
}

}  // namespace

std::vector<uint8_t> FfsFunction::Descriptors() {
  std::vector<uint8_t> out;
  Put32(out, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  Put32(out, 0);  // total length, patched below
  Put32(out, FUNCTIONFS_HAS_FS_DESC);
  Put32(out, 3);  // full-speed descriptors: the interface and its two endpoints
  // These bytes give interface 0, alternate setting 0, two endpoints, the vendor-specific class,
  // and string index 1, which refers to the one string written by Strings.
  out.insert(out.end(),
             {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, 2, USB_CLASS_VENDOR_SPEC, 0, 0, 1});
  // ep1 is the IN endpoint and ep2 the OUT endpoint, in this order.
  PutEndpoint(out, kInEndpoint);
  PutEndpoint(out, kOutEndpoint);
  // The total length is patched in here: a 16-byte header, a 9-byte interface and 2 × 7 endpoint
  // bytes make 39 bytes.
  Patch32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<uint8_t> FfsFunction::Strings() {
  std::vector<uint8_t> out;
  Put32(out, FUNCTIONFS_STRINGS_MAGIC);
  Put32(out, 0);
  Put32(out, 1);  // strings per language
  Put32(out, 1);  // languages
  Put16(out, kLanguageEnglishUs);
  // The single string follows the 16-byte header and the language code as NUL-terminated bytes.
  for (const char* c = kInterfaceName; *c != '\0'; ++c) out.push_back(static_cast<uint8_t>(*c));
  out.push_back(0);
  Patch32(out, 4, static_cast<uint32_t>(out.size()));
  return out;
}

FfsFunction::FfsFunction(const std::string& dir) {
  // FunctionFS creates the endpoint files only after ep0 has taken both the descriptors and the
  // strings, so the writes must come before the opens.
  ep0_ = OpenOrThrow(dir + "/ep0", O_RDWR);
  try {
    WriteAllOrThrow(ep0_, Descriptors(), "descriptors");
    WriteAllOrThrow(ep0_, Strings(), "strings");
    epIn_ = OpenOrThrow(dir + "/ep1", O_RDWR);
    epOut_ = OpenOrThrow(dir + "/ep2", O_RDWR);
  } catch (...) {
    // ep2 is opened last, so on any failure only ep1 (if it is open) and ep0 need closing before
    // the error is rethrown.
    if (epIn_ >= 0) ::close(epIn_);
    ::close(ep0_);
    throw;
  }
}

FfsFunction::~FfsFunction() {
  ::close(epOut_);
  ::close(epIn_);
  ::close(ep0_);
}

std::vector<usb_functionfs_event> FfsFunction::WaitEvents(int timeoutMs) {
  std::vector<usb_functionfs_event> events;
  pollfd p{ep0_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) return events;
  usb_functionfs_event buffer[4];
  const ssize_t n = ::read(ep0_, buffer, sizeof buffer);
  if (n <= 0) return events;
  // Only whole events are kept, and up to four are read at once.
  for (size_t i = 0; i < static_cast<size_t>(n) / sizeof buffer[0]; ++i) {
    events.push_back(buffer[i]);
    if (buffer[i].type != FUNCTIONFS_SETUP) continue;
    // Going the wrong way on ep0 makes FunctionFS stall the request.
    if ((buffer[i].u.setup.bRequestType & USB_DIR_IN) != 0) {
      // An IN request expects data from the device, so reading ep0 here goes against its
      // direction.
      [[maybe_unused]] const ssize_t r = ::read(ep0_, nullptr, 0);
    } else {
      [[maybe_unused]] const ssize_t w = ::write(ep0_, nullptr, 0);
    }
  }
  return events;
}

int FfsFunction::ReadPacket(std::span<uint8_t> packet) {
  const ssize_t n = ::read(epOut_, packet.data(), packet.size());
  return n < 0 ? -errno : static_cast<int>(n);
}

int FfsFunction::WriteReply(std::span<const uint8_t> reply) {
  if (::write(epIn_, reply.data(), reply.size()) < 0) return -errno;
  // A 64- or 128-byte reply gets a zero-length write after it; a 28- or 74-byte reply does not.
  if (NeedsZeroLengthPacket(reply.size()) && ::write(epIn_, reply.data(), 0) < 0) return -errno;
  return 0;
}

void FfsFunction::StallIn() {
  // Reading an IN endpoint is the FunctionFS way to halt it.
  uint8_t ignored = 0;
  [[maybe_unused]] const ssize_t n = ::read(epIn_, &ignored, 1);
}

}  // namespace glacien::sim
