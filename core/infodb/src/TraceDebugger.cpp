// The trace debugger: lines of text or XML items appended to a UTF-16 file.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <Ondrel/core.h>

#include "drav/core/TraceDebugger.h"
#include "orvane/com/object.h"
#include "orvane/com/factory.h"
#include "orvane/os/paths.h"
#include "xml_text.h"

namespace drav::core {

using orvane::com::bstr_view;
using orvane::com::to_u16;

namespace {

constexpr const char16_t* kSource = PROGID_TraceDebugger;
constexpr char16_t kClosing[] = u"</halvex:DRAV_XML_File>";
// The size in the file, without the terminating null: 23 characters of two bytes each, 46 bytes.
constexpr std::size_t kClosingBytes = (sizeof(kClosing) / sizeof(char16_t) - 1) * 2;

std::string le_bytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    // The low byte goes first whatever the machine's own byte order: u'A' (0x0041) becomes the
    // bytes 41 00.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::u16string opening_element() {
  return u"<halvex:DRAV_XML_File xmlns:halvex=\"" + to_u16(kDravSchemaNamespace) + u"\" xmlns:xsi=\"" +
         to_u16(kXmlSchemaInstanceNamespace) + u"\" xmlns:xs=\"" + to_u16(kXmlSchemaNamespace) + u"\">\r\n";
}

bool write_all(int fd, const std::string& bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may write less than asked for, so the loop goes on from `done`; a call interrupted by
    // a signal is repeated. The explicit offset makes the file position irrelevant.
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool read_exact(int fd, std::string& out, std::size_t size, off_t at) {
  out.assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, out.data() + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means that the file ended before `size` bytes were read, which counts as
    // failure.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

class CTraceDebugger final
    : public orvane::com::ComObject<CTraceDebugger, ITraceDebugger, orvane::com::SupportErrorInfo<ITraceDebugger>> {
 public:
  ONDREL_DECLARE_ITraceDebugger

 private:
  ~CTraceDebugger() override = default;

  static HRESULT fail(HRESULT hr, std::u16string_view message) {
    return orvane::com::report_error(hr, message, kSource, IID_ITraceDebugger);
  }

  std::string path() const { return orvane::os::native_path(file_); }

  std::u16string build_line(std::u16string_view text) const {
    // XML items carry neither line number nor indent, and the text passes through xml_element_text
    // before it is placed between the tags.
    if (xml_)
      return u"<item xsi:type=\"halvex:LogEntry\"> <DRAVErrorMsg>" + xml_element_text(text) +
             u"</DRAVErrorMsg><DRAVErrorType> 4 </DRAVErrorType></item>\r\n";
    std::u16string out;
    // With line_ 7, indent size 4 and level 2, a line is "7 - ", eight blanks, the text and a line
    // break.
    if (line_numbers_) out = to_u16(std::to_string(line_) + " - ");
    // Both factors are widened before they are multiplied. Neither can be negative: SetIndentSize
    // takes only values above 0, and RemoveIndent stops at 0.
    out.append(static_cast<std::size_t>(indent_size_) * static_cast<std::size_t>(indent_level_), u' ');
    out += text;
    out += u"\r\n";
    return out;
  }

  HRESULT print(std::u16string_view text) {
    std::string file = path();
    // Must be asked before open, because O_CREAT makes the file and the answer would then always
    // be yes.
    bool existed = orvane::os::file_exists(file);
    new_file_ = !existed;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return fail(E_FAIL, u"Could not open file");
    // Closes the descriptor on each way out, exceptions included, which also gives up the lock.
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    // One writer at a time; a second printer waits for the line before it.
    while (::flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return fail(E_FAIL, u"Could not open file");

    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(E_FAIL, u"Could not write to TraceDebugger Log file");
    // Read only while the lock is held; an earlier size could be out of date, and this line would
    // overwrite another printer's.
    const off_t size = st.st_size;
    // Decided under the lock: another printer may have started the file.
    // An empty file counts as new for XML output, which needs its root.
    const bool fresh = size == 0 && (!existed || xml_);

    std::string bytes;
    off_t at = size;
    if (fresh) {
      at = 0;
      // The byte order mark of little-endian UTF-16; it belongs only at the very start of the
      // file.
      bytes = "\xFF\xFE";
      if (xml_) bytes += le_bytes(opening_element());
    } else if (xml_) {
      // The new item takes the place of the closing element, which must be
      // the end of the file; any other file is left as it is.
      std::string tail;
      // The size is tested first, so the offset for reading the tail cannot become negative.
      if (size < static_cast<off_t>(kClosingBytes) ||
          !read_exact(fd, tail, kClosingBytes, size - static_cast<off_t>(kClosingBytes)) ||
          tail != le_bytes(kClosing))
        return fail(E_FAIL, u"Could not write to TraceDebugger Log file");
      // In a file of 1000 bytes the new item starts at 954, over the old closing element. The text
      // written ends with a closing element of its own, so it always reaches past the old end and
      // nothing has to be cut off.
      at = size - static_cast<off_t>(kClosingBytes);
    }
    bytes += le_bytes(build_line(text));
    if (xml_) bytes += le_bytes(kClosing);
    if (!write_all(fd, bytes, at)) return fail(E_FAIL, u"Could not write to TraceDebugger Log file");
    new_file_ = false;
    return S_OK;
  }

  LONG indent_size_ = 4;
  LONG indent_level_ = 0;
  std::string file_ = "Debug.log.txt";
  bool on_ = true;
  // Counts the PrintDebug calls made while the debugger is on, starting at 0. It goes up even if
  // line numbers are not shown or the write failed.
  LONG line_ = 0;
  bool line_numbers_ = false;
  bool xml_ = false;
  // True until a print has found or written a file; UseXML depends on it.
  bool new_file_ = true;
};

HRESULT CTraceDebugger::SetDebugFile(BSTR bstrDebugFile) {
  if (!bstrDebugFile) return fail(E_POINTER, u"CTraceDebugger::SetDebugFile - Input String is NULL");
  if (SysStringLen(bstrDebugFile) == 0)
    return fail(E_INVALIDARG, u"CTraceDebugger::SetDebugFile - Input File Name has length == 0");
  try {
    // Only the name is stored; the file is first touched by a later print, clear or delete. If the
    // conversion throws, the old name stays.
    file_ = orvane::com::to_utf8(bstr_view(bstrDebugFile));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CTraceDebugger::ClearDebugFile() {
  if (file_.empty() || !on_) return S_OK;
  // Empties the file but keeps it; a missing one is created empty.
  int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(E_FAIL, u"Could not open file");
  ::close(fd);
  return S_OK;
}

HRESULT CTraceDebugger::DeleteDebugFile() {
  if (file_.empty()) return S_OK;
  // A file that is already missing counts as deleted. Unlike ClearDebugFile, this also works while
  // the debugger is off.
  if (::unlink(path().c_str()) != 0 && errno != ENOENT)
    return fail(E_FAIL, u"Could not delete the TraceDebugger Log file");
  return S_OK;
}

HRESULT CTraceDebugger::PrintDebug(BSTR bstrDebugFile) {
  if (!on_ || file_.empty()) return S_OK;
  try {
    HRESULT hr = print(bstr_view(bstrDebugFile));
    ++line_;
    return hr;
  } catch (...) {
    // The number goes up after an exception too, so that numbers keep matching calls.
    ++line_;
    return fail(E_FAIL, u"Could not write to TraceDebugger Log file");
  }
}

HRESULT CTraceDebugger::TurnOn() {
  on_ = true;
  return S_OK;
}

HRESULT CTraceDebugger::TurnOff() {
  on_ = false;
  return S_OK;
}

HRESULT CTraceDebugger::AddIndent() {
  // Indent changes made while the debugger is off are dropped, not caught up on later.
  if (on_) ++indent_level_;
  return S_OK;
}

HRESULT CTraceDebugger::RemoveIndent() {
  if (on_ && indent_level_ > 0) --indent_level_;
  return S_OK;
}

HRESULT CTraceDebugger::SetIndentSize(LONG lngIndentSize) {
  // A size of 0 or less is ignored and the old one stays; the caller still gets S_OK.
  if (on_ && lngIndentSize > 0) indent_size_ = lngIndentSize;
  return S_OK;
}

HRESULT CTraceDebugger::TurnOnLineNumbers() {
  line_numbers_ = true;
  return S_OK;
}

HRESULT CTraceDebugger::TurnOffLineNumbers() {
  line_numbers_ = false;
  return S_OK;
}

HRESULT CTraceDebugger::GetDebugStatus(VARIANT_BOOL* pvblnStatus) {
  if (!pvblnStatus) return E_POINTER;
  *pvblnStatus = on_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTraceDebugger::GetLineNumberStatus(VARIANT_BOOL* pvblnStatus) {
  if (!pvblnStatus) return E_POINTER;
  *pvblnStatus = line_numbers_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CTraceDebugger::UseXML() {
  // The format can change only before a print has found or written a file, so that XML items do
  // not land in a plain text file. S_FALSE tells the caller that nothing changed. No method
  // switches back to plain text.
  if (!new_file_) return S_FALSE;
  xml_ = true;
  return S_OK;
}

}  // namespace

HRESULT CreateTraceDebugger(IUnknown* outer, REFIID riid, void** ppv) {
  return orvane::com::creator<CTraceDebugger>(outer, riid, ppv);
}

}  // namespace drav::core
