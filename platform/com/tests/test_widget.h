// The small class that the activation tests' server library serves.
#pragma once

#include "orvane/com/com.h"

struct ITestWidget : IUnknown {
  DRAV_INTERFACE_IID("5B0F3A61-9C3E-4E0B-8C61-2F7A0D9E4A11");
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  // Live widgets of the library that made this one.
  virtual HRESULT LiveCount(LONG* count) = 0;

 protected:
  ~ITestWidget() = default;
};

inline constexpr CLSID CLSID_TestWidget = make_guid("5B0F3A62-9C3E-4E0B-8C61-2F7A0D9E4A11");
inline constexpr CATID CATID_TestWidgets = make_guid("5B0F3A63-9C3E-4E0B-8C61-2F7A0D9E4A11");
inline constexpr char16_t kTestWidgetProgId[] = u"DravTest.Widget.1";
inline constexpr char16_t kTestWidgetVersionIndependentProgId[] = u"DravTest.Widget";
