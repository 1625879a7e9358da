// Tests of the trace debugger: text lines, line numbers and indentation,
// XML traces that stay well-formed, and file failures.
#include <pugixml.hpp>
#include <unistd.h>

#include <thread>

#include <Ondrel/core.h>

#include "drav/core/TraceDebugger.h"
#include "infodb_test_support.h"
#include "orvane/com/testing.h"

namespace drav::core {
namespace {

using orvane::com::Bstr;
using orvane::com::ComPtr;
using testing::read_file;
using testing::utf16le_to_utf8;
using testing::write_file;

class TraceDebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "drav-trace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ + "/trace.txt";
    trace_ = make();
    ASSERT_HR_OK(trace_->SetDebugFile(Bstr(file_)));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static ComPtr<ITraceDebugger> make() {
    ComPtr<ITraceDebugger> t;
    EXPECT_HR_OK(CreateTraceDebugger(nullptr, IID_ITraceDebugger, t.put_void()));
    return t;
  }

  // The file without its byte-order mark, as UTF-8.
  std::string text() const {
    std::string raw = read_file(file_);
    EXPECT_EQ("\xFF\xFE", raw.substr(0, 2));
    return utf16le_to_utf8(raw.substr(2));
  }

  // Parses the XML trace; the texts of its items in order.
  std::vector<std::string> items() const {
    pugi::xml_document doc;
    pugi::xml_parse_result ok = doc.load_file(file_.c_str(), pugi::parse_default, pugi::encoding_auto);
    EXPECT_TRUE(ok) << ok.description() << " at " << ok.offset;
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ("halvex:DRAV_XML_File", root.name());
    EXPECT_STREQ(kDravSchemaNamespace, root.attribute("xmlns:halvex").value());
    EXPECT_STREQ("http://www.w3.org/2001/XMLSchema-instance", root.attribute("xmlns:xsi").value());
    EXPECT_STREQ("http://www.w3.org/2001/XMLSchema", root.attribute("xmlns:xs").value());
    std::vector<std::string> out;
    for (pugi::xml_node item : root.children()) {
      EXPECT_STREQ("item", item.name());
      EXPECT_STREQ("halvex:LogEntry", item.attribute("xsi:type").value());
      EXPECT_STREQ(" 4 ", item.child("DRAVErrorType").text().get());
      out.push_back(item.child("DRAVErrorMsg").text().get());
    }
    return out;
  }

  std::string dir_, file_;
  ComPtr<ITraceDebugger> trace_;
};

TEST_F(TraceDebuggerTest, FirstLineOfANewFile) {
  ASSERT_HR_OK(trace_->PrintDebug(Bstr(u"a")));
  EXPECT_EQ(std::string("\xFF\xFE" "a\0\r\0\n\0", 8), read_file(file_));
}

TEST_F(TraceDebuggerTest, LineNumbersAndIndentation) {
  ASSERT_HR_OK(trace_->TurnOnLineNumbers());
  trace_->PrintDebug(Bstr(u"zero"));
  ASSERT_HR_OK(trace_->SetIndentSize(2));
  trace_->AddIndent();
  trace_->AddIndent();
  trace_->PrintDebug(Bstr(u"one"));
  trace_->TurnOff();
  trace_->PrintDebug(Bstr(u"not written, not counted"));
  trace_->SetIndentSize(8);  // ignored while off
  trace_->AddIndent();       // ignored while off
  trace_->TurnOn();
  trace_->SetIndentSize(0);  // ignored
  trace_->RemoveIndent();
  trace_->PrintDebug(Bstr(u"two"));
  trace_->RemoveIndent();
  trace_->RemoveIndent();  // stays at 0
  trace_->TurnOffLineNumbers();
  trace_->PrintDebug(Bstr(u"plain"));
  EXPECT_EQ("0 - zero\r\n1 -     one\r\n2 -   two\r\nplain\r\n", text());

  VARIANT_BOOL on = 0, numbers = -1;
  ASSERT_HR_OK(trace_->GetDebugStatus(&on));
  ASSERT_HR_OK(trace_->GetLineNumberStatus(&numbers));
  EXPECT_EQ(VARIANT_TRUE, on);
  EXPECT_EQ(VARIANT_FALSE, numbers);
  EXPECT_HR(E_POINTER, trace_->GetDebugStatus(nullptr));
}

TEST_F(TraceDebuggerTest, XmlTraceStaysWellFormedAfterEveryLine) {
  ASSERT_HR(S_OK, trace_->UseXML());
  const std::u16string odd = u"markup <a href=\"x\">&amp;</a> ]]> \x0001 ctrl";
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) {
    std::u16string line = i == 2 ? odd : u"line " + orvane::com::to_u16(std::to_string(i));
    ASSERT_HR_OK(trace_->PrintDebug(Bstr(line)));
    expected.push_back(orvane::com::to_utf8(line == odd ? u"markup <a href=\"x\">&amp;</a> ]]> \xFFFD ctrl" : line));
    std::vector<std::string> got(expected.begin(), expected.end());
    EXPECT_EQ(got, items()) << "after line " << i;
  }
  std::string body = text();
  EXPECT_TRUE(body.ends_with("</halvex:DRAV_XML_File>"));
  EXPECT_EQ(body.find("</halvex:DRAV_XML_File>"), body.rfind("</halvex:DRAV_XML_File>"));

  // Another object appends to the same XML trace.
  ComPtr<ITraceDebugger> other = make();
  other->SetDebugFile(Bstr(file_));
  ASSERT_HR(S_OK, other->UseXML());
  ASSERT_HR_OK(other->PrintDebug(Bstr(u"from another object")));
  expected.push_back("from another object");
  EXPECT_EQ(expected, items());
}

TEST_F(TraceDebuggerTest, UseXmlOnlyBeforeTheFirstLine) {
  trace_->PrintDebug(Bstr(u"text"));
  EXPECT_HR(S_FALSE, trace_->UseXML());
  trace_->PrintDebug(Bstr(u"still text"));
  EXPECT_EQ("text\r\nstill text\r\n", text());
}

TEST_F(TraceDebuggerTest, XmlLineIntoAFileThatIsNotAnXmlTraceLeavesItAlone) {
  trace_->PrintDebug(Bstr(u"a text trace"));
  std::string before = read_file(file_);
  ComPtr<ITraceDebugger> xml = make();
  xml->SetDebugFile(Bstr(file_));
  EXPECT_HR(S_OK, xml->UseXML());  // this object has printed nothing yet
  EXPECT_HR(E_FAIL, xml->PrintDebug(Bstr(u"item")));
  EXPECT_EQ(before, read_file(file_));
  ComPtr<IErrorInfo> info;
  ASSERT_HR(S_OK, GetErrorInfo(0, info.put()));
  Bstr description, source;
  info->GetDescription(description.put());
  info->GetSource(source.put());
  EXPECT_EQ("Could not write to TraceDebugger Log file", description.utf8());
  EXPECT_EQ("DRAVLibrary.TraceDebugger.1", source.utf8());

  // An emptied file starts a new XML trace.
  ComPtr<ITraceDebugger> fresh = make();
  fresh->SetDebugFile(Bstr(file_));
  ASSERT_HR_OK(fresh->ClearDebugFile());
  EXPECT_EQ("", read_file(file_));
  ASSERT_HR(S_OK, fresh->UseXML());
  ASSERT_HR_OK(fresh->PrintDebug(Bstr(u"first item")));
  EXPECT_EQ(std::vector<std::string>{"first item"}, items());
}

TEST_F(TraceDebuggerTest, FileNamesAndFileFailures) {
  struct Case {
    BSTR name;
    HRESULT hr;
    const char* message;
  };
  Bstr empty(u"");
  for (const Case& c :
       {Case{nullptr, E_POINTER, "CTraceDebugger::SetDebugFile - Input String is NULL"},
        Case{empty.get(), E_INVALIDARG, "CTraceDebugger::SetDebugFile - Input File Name has length == 0"}}) {
    EXPECT_HR(c.hr, trace_->SetDebugFile(c.name));
    ComPtr<IErrorInfo> info;
    ASSERT_HR(S_OK, GetErrorInfo(0, info.put()));
    Bstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(c.message, description.utf8());
  }

  // An unreachable file: the line fails and still counts.
  trace_->TurnOnLineNumbers();
  ASSERT_HR_OK(trace_->SetDebugFile(Bstr(dir_ + "/missing/folder/trace.txt")));
  EXPECT_HR(E_FAIL, trace_->PrintDebug(Bstr(u"lost")));
  ASSERT_HR_OK(trace_->SetDebugFile(Bstr(file_)));
  ASSERT_HR_OK(trace_->PrintDebug(Bstr(u"kept")));
  EXPECT_EQ("1 - kept\r\n", text());

  // Clearing while off leaves the file; deleting works either way.
  trace_->TurnOff();
  ASSERT_HR_OK(trace_->ClearDebugFile());
  EXPECT_EQ("1 - kept\r\n", text());
  ASSERT_HR_OK(trace_->DeleteDebugFile());
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_HR(S_OK, trace_->DeleteDebugFile());
}

TEST_F(TraceDebuggerTest, DefaultFileInTheCurrentFolder) {
  char old[4096];
  ASSERT_NE(nullptr, ::getcwd(old, sizeof old));
  ASSERT_EQ(0, ::chdir(dir_.c_str()));
  ComPtr<ITraceDebugger> t = make();
  HRESULT hr = t->PrintDebug(Bstr(u"x"));
  bool exists = std::filesystem::exists(dir_ + "/Debug.log.txt");
  ASSERT_EQ(0, ::chdir(old));
  EXPECT_HR_OK(hr);
  EXPECT_TRUE(exists);
}

TEST_F(TraceDebuggerTest, ConcurrentPrintersKeepTheXmlTraceWhole) {
  constexpr int kThreads = 4, kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ComPtr<ITraceDebugger> printer = make();
      printer->SetDebugFile(Bstr(file_));
      printer->UseXML();
      for (int i = 0; i < kLines; ++i)
        printer->PrintDebug(Bstr(std::to_string(t) + ":" + std::to_string(i)));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kLines), items().size());
}

TEST_F(TraceDebuggerTest, ClassAnswersItsInterfaces) {
  ComPtr<ISupportErrorInfo> support = trace_.as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(IID_ITraceDebugger));
  ComPtr<IUnknown> aggregated;
  EXPECT_HR(CLASS_E_NOAGGREGATION, CreateTraceDebugger(trace_.get(), IID_IUnknown, aggregated.put_void()));
}

}  // namespace
}  // namespace drav::core
