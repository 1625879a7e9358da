// Strings, paths, numbers and streams: folder and file parts of paths,
// relative and local paths, path roots, number-list texts, SQL text
// cleaning, the temporary folder and per-run log file names, the message
// pump, stream position and size, units and component categories.
//
// Paths are split at both '\' and '/', so stored Windows paths and the
// platform's POSIX paths both work. Where an operation adds a separator it
// uses the one the given path already uses ('/' for a POSIX path), and '\'
// when the path holds none.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <orvane/os/locale.h>
#include <orvane/os/paths.h>
#include <orvane/os/system.h>
#include <orvane/systemutility/interfaces.h>

#include "drav/core/CDRAVUtils.h"
#include "utility_support.h"

using orvane::com::Bstr;
using orvane::com::ComError;
using orvane::com::ComPtr;
using namespace drav::core::dravutils;

namespace {

using std::u16string;
using std::u16string_view;

bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

std::size_t last_sep(u16string_view s) {
  const std::size_t a = s.rfind(u'\\');
  const std::size_t b = s.rfind(u'/');
  if (a == u16string_view::npos) return b;
  if (b == u16string_view::npos) return a;
  return std::max(a, b);
}

// The separator a path already uses: its last one, else '\'.
char16_t sep_style(u16string_view s) {
  const std::size_t i = last_sep(s);
  return i == u16string_view::npos ? u'\\' : s[i];
}

std::vector<u16string_view> split_names(u16string_view s) {
  std::vector<u16string_view> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || is_sep(s[i])) {
      if (i > start) names.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// A decimal integer as the C library reads it (leading blanks, one sign,
// digits up to the first other character; nothing readable is 0), clamped
// to the 32-bit range.
long long read_integer(u16string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  long long value = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) value = std::min(value * 10 + (s[i] - u'0'), 0x80000000LL);
  if (negative) return -value;
  return std::min(value, 0x7FFFFFFFLL);
}

u16string ascii(const std::string& s) { return u16string(s.begin(), s.end()); }

}  // namespace

HRESULT CDRAVUtils::String_GetPath(BSTR bstrFullPath, BSTR* pbstrPath) {
  if (!pbstrPath) return E_POINTER;
  u16string_view path = text_of(bstrFullPath);
  const std::size_t i = last_sep(path);
  if (i == u16string_view::npos) return write_bstr(u"\\", pbstrPath);
  return write_bstr(path.substr(0, i + 1), pbstrPath);
}

HRESULT CDRAVUtils::String_GetFileNameWithoutExtension(BSTR bstrFullPath, BSTR* pbstrFileName) {
  if (!pbstrFileName) return E_POINTER;
  u16string_view path = text_of(bstrFullPath);
  const std::size_t sep = last_sep(path);
  const std::size_t begin = sep == u16string_view::npos ? 0 : sep + 1;
  std::size_t end = path.rfind(u'.');
  if (end == u16string_view::npos) end = path.size();
  if (end < begin) return write_bstr(u"", pbstrFileName);
  return write_bstr(path.substr(begin, end - begin), pbstrFileName);
}

HRESULT CDRAVUtils::String_CombineFileNameAndPath(BSTR bstrFileName, BSTR bstrPath, BSTR* pbstrFilePath) {
  u16string result(text_of(bstrPath));
  if (result.empty() || !is_sep(result.back())) result.push_back(sep_style(result));
  result += text_of(bstrFileName);
  if (!pbstrFilePath) return S_OK;
  return write_bstr(result, pbstrFilePath);
}

HRESULT CDRAVUtils::String_ReplacePathRoot(BSTR bstrPath, BSTR bstrOldRoot, BSTR bstrNewRoot, BSTR* pbstrNewPath) {
  if (SysStringLen(bstrPath) == 0 || SysStringLen(bstrOldRoot) == 0 || !bstrNewRoot) return E_INVALIDARG;
  if (!pbstrNewPath) return E_POINTER;
  const u16string_view path = text_of(bstrPath);
  const u16string_view old_root = text_of(bstrOldRoot);
  const u16string_view new_root = text_of(bstrNewRoot);
  // The test is made on a lower-cased copy with the old root as given; the
  // replacement only of the occurrences that match exactly.
  if (orvane::os::to_lower(path).find(old_root) == u16string::npos) return S_OK;
  u16string result;
  std::size_t from = 0;
  for (std::size_t at; (at = path.find(old_root, from)) != u16string_view::npos; from = at + old_root.size()) {
    result.append(path.substr(from, at - from));
    result.append(new_root);
  }
  result.append(path.substr(from));
  return write_bstr(result, pbstrNewPath);
}

HRESULT CDRAVUtils::String_CalculateRelativePath(BSTR bstrAnchorDirectory, BSTR bstrTargetDirectory,
                                                 BSTR* pbstrRelativePath) {
  if (!bstrAnchorDirectory) return report(E_INVALIDARG, u"Invalid Anchor Directory");
  if (!bstrTargetDirectory) return report(E_INVALIDARG, u"Invalid Target Directory");
  const u16string_view anchor = text_of(bstrAnchorDirectory);
  const u16string_view target = text_of(bstrTargetDirectory);
  if (anchor.size() < 3) return report(E_INVALIDARG, u"Invalid Anchor Directory: Too Small < 3 characters");
  if (target.size() < 3) return report(E_INVALIDARG, u"Invalid Target Directory: Too Small < 3 characters");
  if (!pbstrRelativePath) return E_POINTER;

  if (target.starts_with(u"\\\\") || anchor.starts_with(u"\\\\") || anchor[0] != target[0])
    return write_bstr(target, pbstrRelativePath);

  // Drop the root: a drive letter, its colon and the first separator, or the
  // single '/' of a POSIX path.
  const bool posix = anchor[0] == u'/';
  const std::size_t root = posix ? 1 : 3;
  u16string_view a = anchor.substr(root), t = target.substr(std::min(root, target.size()));
  if (!a.empty() && is_sep(a.back())) a.remove_suffix(1);
  if (!t.empty() && is_sep(t.back())) t.remove_suffix(1);
  const std::vector<u16string_view> an = split_names(a), tn = split_names(t);
  std::size_t common = 0;
  while (common < an.size() && common < tn.size() && an[common] == tn[common]) ++common;

  const char16_t sep = posix ? u'/' : u'\\';
  u16string result = u".";
  for (std::size_t i = common; i < an.size(); ++i) (result += sep) += u"..";
  for (std::size_t i = common; i < tn.size(); ++i) (result += sep) += tn[i];
  result += sep;
  return write_bstr(result, pbstrRelativePath);
}

HRESULT CDRAVUtils::String_CalculateLocalPath(BSTR bstrAnchorDirectory, BSTR bstrRelativeDirectory,
                                              BSTR* pbstrLocalDirectory) {
  if (!pbstrLocalDirectory) return E_POINTER;
  const u16string_view anchor = text_of(bstrAnchorDirectory);
  const u16string_view relative = text_of(bstrRelativeDirectory);
  if (anchor.size() <= 2) return write_bstr(u"", pbstrLocalDirectory);
  if (relative.empty() || relative[0] != u'.') return write_bstr(relative, pbstrLocalDirectory);

  u16string root;
  u16string_view rest;
  char16_t sep = u'\\';
  if (anchor.starts_with(u"\\\\")) {
    const std::size_t end = anchor.find(u'\\', 2);
    root = u16string(anchor.substr(0, end));
    rest = end == u16string_view::npos ? u16string_view() : anchor.substr(end);
  } else if (anchor[0] == u'/') {
    // A POSIX path: the root is the leading '/' itself.
    sep = u'/';
    rest = anchor.substr(1);
  } else {
    if (anchor[1] != u':') return write_bstr(u"", pbstrLocalDirectory);
    root = u16string(anchor.substr(0, 2));
    rest = anchor.substr(3);
  }

  const std::vector<u16string_view> an = split_names(rest), rn = split_names(relative);
  std::size_t skipped = 0, up = 0;
  for (; skipped < rn.size(); ++skipped) {
    if (rn[skipped] == u".") continue;
    if (rn[skipped] == u"..") {
      ++up;
      continue;
    }
    break;
  }
  u16string result = root;
  const std::size_t kept = up >= an.size() ? 0 : an.size() - up;
  for (std::size_t i = 0; i < kept; ++i) (result += sep) += an[i];
  for (std::size_t i = skipped; i < rn.size(); ++i) (result += sep) += rn[i];
  result += sep;
  return write_bstr(result, pbstrLocalDirectory);
}

HRESULT CDRAVUtils::String_CleanSQLString(BSTR bstrInputString, BSTR* pbstrCleanedString) {
  if (!pbstrCleanedString) return E_POINTER;
  u16string result;
  for (char16_t c : text_of(bstrInputString)) {
    if (c == u'"')
      result += u"``";
    else if (c == u'\'')
      result += u'`';
    else
      result += c;
  }
  return write_bstr(result, pbstrCleanedString);
}

HRESULT CDRAVUtils::String_ParseNumberArray(IIntegerSet* ipIntegerSet, BSTR* pbstrString) {
  if (!ipIntegerSet || !pbstrString) return E_POINTER;
  HRESULT hr = ipIntegerSet->Sort();
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = ipIntegerSet->get_Count(&count);
  if (FAILED(hr)) return hr;
  std::vector<LONG> numbers(static_cast<std::size_t>(std::max<LONG>(count, 0)));
  for (LONG i = 0; i < count; ++i) {
    hr = ipIntegerSet->GetAt(i, &numbers[static_cast<std::size_t>(i)]);
    if (FAILED(hr)) return hr;
  }
  u16string result;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && static_cast<long long>(numbers[j + 1]) == static_cast<long long>(numbers[j]) + 1)
      ++j;
    if (!result.empty()) result += u", ";
    result += ascii(std::to_string(numbers[i]));
    if (j > i) result += u"-" + ascii(std::to_string(numbers[j]));
    i = j + 1;
  }
  return write_bstr(result, pbstrString);
}

HRESULT CDRAVUtils::String_ParseNumberString(BSTR bstrText, IIntegerSet** pipIntegerSet) {
  if (!pipIntegerSet) return E_POINTER;
  *pipIntegerSet = nullptr;
  ComPtr<IIntegerSet> set;
  HRESULT hr = CoCreateInstance(CLSID_IntegerSet, nullptr, CLSCTX_ALL, IID_IIntegerSet, set.put_void());
  if (FAILED(hr)) return hr;
  if (!set) return E_POINTER;

  long long added = 0;
  auto add = [&](long long n) { return set->Add(static_cast<LONG>(n)); };
  for (u16string_view item : [&] {
         std::vector<u16string_view> items;
         u16string_view text = text_of(bstrText);
         std::size_t start = 0;
         for (std::size_t i = 0; i <= text.size(); ++i)
           if (i == text.size() || text[i] == u',') {
             if (i > start) items.push_back(text.substr(start, i - start));
             start = i + 1;
           }
         return items;
       }()) {
    const std::size_t hyphen = item.find(u'-', 1);
    if (hyphen != u16string_view::npos) {
      std::vector<u16string_view> parts;
      std::size_t start = 0;
      for (std::size_t i = 0; i <= item.size(); ++i)
        if (i == item.size() || item[i] == u'-') {
          if (i > start) parts.push_back(item.substr(start, i - start));
          start = i + 1;
        }
      long long first = parts.size() > 0 ? read_integer(parts[0]) : 0;
      long long second = parts.size() > 1 ? read_integer(parts[1]) : 0;
      if (first > second) std::swap(first, second);
      // Bounded: a range may not make the set hold more numbers than the limit.
      if (second - first + 1 > kMaxNumbersPerRange - added) {
        return report(E_INVALIDARG, u"The number list '" + u16string(item) + u"' holds more than " +
                                        ascii(std::to_string(kMaxNumbersPerRange)) + u" numbers.");
      }
      for (long long n = first; n <= second; ++n) {
        hr = add(n);
        if (FAILED(hr)) return hr;
      }
      added += second - first + 1;
    } else {
      if (added + 1 > kMaxNumbersPerRange)
        return report(E_INVALIDARG,
                      u"The number list holds more than " + ascii(std::to_string(kMaxNumbersPerRange)) + u" numbers.");
      hr = add(read_integer(item));
      if (FAILED(hr)) return hr;
      ++added;
    }
  }
  hr = set->Sort();
  if (FAILED(hr)) return hr;
  *pipIntegerSet = set.detach();
  return S_OK;
}

HRESULT CDRAVUtils::System_GetTempPath(BSTR* bsTempPath) {
  if (!bsTempPath) return E_POINTER;
  u16string folder = orvane::com::to_u16(orvane::os::temp_folder());
  // The temporary folder is handed out ending with its separator.
  if (folder.empty() || !is_sep(folder.back())) folder.push_back(u'/');
  if (folder.size() >= 2048) return E_FAIL;
  return write_bstr(folder, bsTempPath);
}

HRESULT CDRAVUtils::XMLFile_GetLogFileName(BSTR sSolutionName, BSTR sToolName, BSTR sProduct, BSTR* sPathAndFileName) {
  if (!sPathAndFileName) return E_POINTER;
  // The three names become folder and file names: a name that would lead out
  // of the log folder is refused.
  for (BSTR name : {sSolutionName, sToolName, sProduct}) {
    u16string_view n = text_of(name);
    if (n == u"." || n == u".." || std::any_of(n.begin(), n.end(), [](char16_t c) { return is_sep(c) || c == 0; }))
      return report(E_INVALIDARG, u"The solution, tool and product names must be plain names without separators.");
  }
  // One folder level at a time: a folder above the solution folder that is
  // missing is a failure; one that exists already is not.
  auto make_folder = [](const u16string& path) -> HRESULT {
    if (::mkdir(orvane::com::to_utf8(path).c_str(), 0777) != 0 && errno == ENOENT) return E_FAIL;
    return S_OK;
  };
  u16string path = orvane::com::to_u16(orvane::os::app_data_folder());
  path += u"/HALVEX/DRAV/";
  path += text_of(sSolutionName);
  if (FAILED(make_folder(path))) return E_FAIL;
  path += u"/LogFiles";
  if (FAILED(make_folder(path))) return E_FAIL;
  (path += u'/') += text_of(sToolName);
  if (FAILED(make_folder(path))) return E_FAIL;
  (((path += u'/') += text_of(sToolName)) += u'_') += text_of(sProduct);
  path += u'_';
  const SYSTEMTIME now = local_now();
  path += orvane::os::format_date_time(now, u"yyyyMMdd");
  path += u'T';
  path += orvane::os::format_date_time(now, u"HHmmss");
  path += u".xml";
  return write_bstr(path, sPathAndFileName);
}

HRESULT CDRAVUtils::DoEvents(OLE_HANDLE) {
  // This platform has no window messages: nothing is ever waiting.
  return S_OK;
}

HRESULT CDRAVUtils::Win32_HardBreak() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) {
      if (std::stol(line.substr(10)) != 0) std::raise(SIGTRAP);
      break;
    }
  }
  return S_OK;
}

HRESULT CDRAVUtils::Stream_SeekStreamToBeginning(IStream* ipStream) {
  if (!ipStream) return E_POINTER;
  LARGE_INTEGER zero{};
  ipStream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return S_OK;
}

HRESULT CDRAVUtils::Stream_GetStreamSize(IStream* ipStream, LONG* lngStreamSize) {
  if (!ipStream || !lngStreamSize) return E_POINTER;
  STATSTG stat{};
  ipStream->Stat(&stat, STATFLAG_NONAME);
  *lngStreamSize = static_cast<LONG>(static_cast<ULONG>(stat.cbSize.QuadPart & 0xFFFFFFFFu));
  return S_OK;
}

HRESULT CDRAVUtils::Units_ConvertUnits(double dblSource, halvexUnits eSource, halvexUnits eTarget, double* dblResult) {
  if (!dblResult) return E_POINTER;
  ComPtr<IUnitConverter> converter;
  if (FAILED(CoCreateInstance(CLSID_UnitConverter, nullptr, CLSCTX_ALL, IID_IUnitConverter, converter.put_void())) ||
      !converter)
    return E_POINTER;
  return converter->ConvertUnits(dblSource, eSource, eTarget, dblResult);
}

HRESULT CDRAVUtils::IsPageUnit(halvexUnits unit, VARIANT_BOOL* pbIsPageUnit) {
  if (!pbIsPageUnit) return E_POINTER;
  *pbIsPageUnit = VARIANT_FALSE;
  if (unit == halvexInches || unit == halvexPoints || unit == halvexMillimeters || unit == halvexCentimeters)
    *pbIsPageUnit = VARIANT_TRUE;
  return S_OK;
}

HRESULT CDRAVUtils::BSTRArray_ContainsNoCase(BSTR bstrText, IBSTRArray* ipList, VARIANT_BOOL* pbContains) {
  if (!ipList) return E_POINTER;
  if (!bstrText) return E_INVALIDARG;
  if (!pbContains) return E_POINTER;
  *pbContains = 0;
  LONG count = 0;
  HRESULT hr = ipList->get_Count(&count);
  if (FAILED(hr)) return hr;
  const u16string wanted = orvane::os::to_upper(text_of(bstrText));
  for (LONG i = 0; i < count; ++i) {
    Bstr s;
    hr = ipList->GetString(i, s.put());
    if (FAILED(hr)) return hr;
    if (orvane::os::to_upper(s.view()) == wanted) {
      // The callers test for non-zero; the found value is 1.
      *pbContains = 1;
      return S_OK;
    }
  }
  return S_OK;
}

std::vector<CLSID> CDRAVUtils::GetClassesOfCategory(REFGUID catid) {
  ComPtr<ICatInformation> info;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatInformation,
                              info.put_void())) ||
      !info)
    throw ComError(E_POINTER, "The component categories manager cannot be created");
  std::vector<CLSID> classes;
  ComPtr<IEnumGUID> found;
  // Classes that implement the category, whatever categories they require.
  if (FAILED(info->EnumClassesOfCategories(1, &catid, static_cast<ULONG>(-1), nullptr, found.put())) || !found)
    return classes;
  found->Reset();
  for (;;) {
    CLSID batch[16];
    ULONG fetched = 0;
    if (FAILED(found->Next(16, batch, &fetched)) || fetched == 0) break;
    classes.insert(classes.end(), batch, batch + std::min<ULONG>(fetched, 16));
  }
  return classes;
}
