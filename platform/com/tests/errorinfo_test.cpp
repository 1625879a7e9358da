// Error information: one error object per thread, handed over once.
#include <thread>

#include "orvane/com/com.h"
#include "orvane/com/testing.h"

using namespace orvane::com;

namespace {
constexpr IID kIID = make_guid("11111111-2222-3333-4444-555555555555");

// The return code is dropped on purpose: an empty pointer already tells that there was no error
// object.
ComPtr<IErrorInfo> take_error() {
  ComPtr<IErrorInfo> info;
  GetErrorInfo(0, info.put());
  return info;
}
}  // namespace

TEST(ErrorInfo, ReportedErrorIsHandedOverOnce) {
  SetErrorInfo(0, nullptr);
  IErrorInfo* raw = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_HR(S_FALSE, GetErrorInfo(0, &raw));
  EXPECT_EQ(raw, nullptr);

  // report_error returns the code it was given, so a failing method can report and return in one
  // statement.
  EXPECT_HR(E_INVALIDARG, report_error(E_INVALIDARG, "Input IRow is NULL", "Ondrel.Thing", kIID));
  EXPECT_EQ(current_error_description(), u"Input IRow is NULL");  // looking does not take it
  ComPtr<IErrorInfo> info = take_error();
  ASSERT_TRUE(info);
  Bstr description, source, help;
  GUID guid{};
  // Starts at 7 so that the 0 expected below must have been written by the call.
  DWORD context = 7;
  EXPECT_HR(S_OK, info->GetDescription(description.put()));
  EXPECT_HR(S_OK, info->GetSource(source.put()));
  EXPECT_HR(S_OK, info->GetHelpFile(help.put()));
  EXPECT_HR(S_OK, info->GetGUID(&guid));
  EXPECT_HR(S_OK, info->GetHelpContext(&context));
  EXPECT_EQ(description.utf8(), "Input IRow is NULL");
  EXPECT_EQ(source.utf8(), "Ondrel.Thing");
  // No help file was given. The call still succeeds and yields a null BSTR.
  EXPECT_TRUE(help.is_null());
  EXPECT_EQ(guid, kIID);
  EXPECT_EQ(context, 0u);
  EXPECT_HR(E_INVALIDARG, info->GetDescription(nullptr));

  EXPECT_FALSE(take_error());  // cleared by the first read
  EXPECT_EQ(current_error_description(), u"");

  report_error(E_FAIL, u"first");
  report_error(E_FAIL, u"second");  // replaces
  EXPECT_EQ(current_error_description(), u"second");
  EXPECT_HR(S_OK, SetErrorInfo(0, nullptr));
  EXPECT_FALSE(take_error());
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
  report_error(E_FAIL, "main thread");
  // Differs from the empty text expected later, which proves that the thread did store its result.
  std::u16string seen_there = u"unset";
  bool other_had_its_own = false;
  std::thread([&] {
    seen_there = current_error_description();
    report_error(E_FAIL, "other thread");
    // take_error removes the object, so the report in the next line is the one still pending when
    // the thread ends.
    other_had_its_own = take_error() != nullptr;
    report_error(E_FAIL, "left behind at exit");  // released with the thread
  }).join();
  // Read only after join, because the thread writes these variables without a lock.
  EXPECT_EQ(seen_there, u"");
  EXPECT_TRUE(other_had_its_own);
  EXPECT_EQ(current_error_description(), u"main thread");
  // Leaves nothing pending for later tests that run on this thread.
  SetErrorInfo(0, nullptr);
}

TEST(ErrorInfo, CreatedObjectKeepsWhatIsSet) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_HR(S_OK, CreateErrorInfo(create.put()));
  // A writable array, since the setter takes a pointer to non-const characters.
  char16_t file[] = u"help.chm";
  EXPECT_HR(S_OK, create->SetHelpFile(file));
  EXPECT_HR(S_OK, create->SetHelpContext(42));
  EXPECT_HR(S_OK, create->SetSource(nullptr));
  // The same object seen through its reading interface; ICreateErrorInfo has only setters.
  ComPtr<IErrorInfo> info = create.as<IErrorInfo>();
  ASSERT_TRUE(info);
  Bstr text, source;
  info->GetHelpFile(text.put());
  info->GetSource(source.put());
  EXPECT_EQ(text.utf8(), "help.chm");
  EXPECT_TRUE(source.is_null());
  DWORD context = 0;
  info->GetHelpContext(&context);
  EXPECT_EQ(context, 42u);
  EXPECT_HR(E_INVALIDARG, GetErrorInfo(0, nullptr));
}
