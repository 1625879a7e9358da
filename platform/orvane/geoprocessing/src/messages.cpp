// Geoprocessing messages and message lists.
#include <algorithm>
#include <vector>

#include "objects.h"

namespace orvane::geoprocessing::detail {
namespace {

// One message: a type, a code and a text, all held by value. A new message is Empty with code 0.
// The type, code and text setters don't affect each other, so an Error may carry code 0 and an
// informative message a non-zero code.
class Message final : public com::ComObject<Message, IGPMessage> {
 public:
  HRESULT get_Type(halvexGPMessageType* Type) override {
    if (!Type) return E_POINTER;
    *Type = type_;
    return S_OK;
  }
  HRESULT put_Type(halvexGPMessageType Type) override {
    // The check is a range test from Empty to Abort, so it relies on the message types being
    // consecutive values with these two at the ends. A refused type leaves the old one in place.
    if (Type < halvexGPMessageTypeEmpty || Type > halvexGPMessageTypeAbort)
      return com::report_error(E_INVALIDARG, "Unknown message type");
    type_ = Type;
    return S_OK;
  }
  HRESULT get_ErrorCode(LONG* code) override {
    if (!code) return E_POINTER;
    *code = code_;
    return S_OK;
  }
  HRESULT put_ErrorCode(LONG code) override {
    code_ = code;
    return S_OK;
  }
  HRESULT get_Description(BSTR* text) override { return text_.copy_to(text); }
  HRESULT put_Description(BSTR text) override {
    text_ = Bstr(com::bstr_view(text));
    return S_OK;
  }
  HRESULT IsError(VARIANT_BOOL* result) override {
    // An abort counts as an error too, so code that asks just IsError also notices aborted runs.
    // An Empty message answers false to all three questions.
    return answer(result, type_ == halvexGPMessageTypeError || type_ == halvexGPMessageTypeAbort);
  }
  HRESULT IsWarning(VARIANT_BOOL* result) override { return answer(result, type_ == halvexGPMessageTypeWarning); }
  HRESULT IsInformational(VARIANT_BOOL* result) override {
    return answer(result, type_ == halvexGPMessageTypeInformative);
  }

 private:
  static HRESULT answer(VARIANT_BOOL* out, bool yes) {
    if (!out) return E_POINTER;
    *out = yes ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  halvexGPMessageType type_ = halvexGPMessageTypeEmpty;
  LONG code_ = 0;
  Bstr text_ = Bstr(u"");
};

// Ranks a message type for get_MaxSeverity. Types without a case of their own, Empty among them,
// rank as informative, the lowest severity used here.
halvexGPMessageSeverity severity_of(halvexGPMessageType type) {
  switch (type) {
    case halvexGPMessageTypeWarning: return halvexGPMessageSeverityWarning;
    case halvexGPMessageTypeError: return halvexGPMessageSeverityError;
    case halvexGPMessageTypeAbort: return halvexGPMessageSeverityAbort;
    default: return halvexGPMessageSeverityInformative;
  }
}

// An ordered list of messages that holds references, not copies: a message passed to Add or
// Replace and changed later by its owner changes in the list too. Null is refused at each entry
// point, so the loops can use the items without testing them.
class Messages final : public com::ComObject<Messages, IGPMessages> {
 public:
  HRESULT get_Count(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT GetMessage(LONG index, IGPMessage** message) override {
    if (!message) return E_POINTER;
    *message = nullptr;
    // Indexes start at 0: with three messages 0 to 2 are valid, and 3 or -1 is refused. The out
    // pointer is already null by then, so the caller never reads a stale one.
    if (index < 0 || index >= static_cast<LONG>(items_.size()))
      return com::report_error(E_INVALIDARG, "Message index out of range");
    return items_[index].copy_to(message);
  }
  HRESULT Add(IGPMessage* message) override {
    if (!message) return com::report_error(E_INVALIDARG, "A null message cannot be added");
    items_.emplace_back(message);
    return S_OK;
  }
  HRESULT AddMessage(BSTR text) override { return add(halvexGPMessageTypeInformative, 0, text); }
  HRESULT AddWarning(BSTR text) override { return add(halvexGPMessageTypeWarning, 0, text); }
  HRESULT AddError(LONG code, BSTR text) override { return add(halvexGPMessageTypeError, code, text); }
  HRESULT AddAbort(BSTR text) override { return add(halvexGPMessageTypeAbort, 0, text); }
  HRESULT Replace(LONG index, IGPMessage* message) override {
    if (!message) return com::report_error(E_INVALIDARG, "A null message cannot replace one");
    if (index < 0 || index >= static_cast<LONG>(items_.size()))
      return com::report_error(E_INVALIDARG, "Message index out of range");
    items_[index] = message;
    return S_OK;
  }
  HRESULT AddMessages(IGPMessages* messages) override {
    if (!messages) return com::report_error(E_INVALIDARG, "No messages to add");
    LONG n = 0;
    // The count is read once, before the loop. Adding a list to itself therefore ends: three
    // messages become six instead of the loop chasing its own growth. If a read fails midway, the
    // messages appended so far stay.
    if (HRESULT hr = messages->get_Count(&n); FAILED(hr)) return hr;
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IGPMessage> m;
      if (HRESULT hr = messages->GetMessage(i, m.put()); FAILED(hr)) return hr;
      items_.push_back(m);
    }
    return S_OK;
  }
  HRESULT Clear() override {
    items_.clear();
    return S_OK;
  }
  HRESULT get_MaxSeverity(halvexGPMessageSeverity* severity) override {
    if (!severity) return E_POINTER;
    // Starting at informative makes that the answer for an empty list. The maximum relies on the
    // severity values rising from informative to abort.
    halvexGPMessageSeverity max = halvexGPMessageSeverityInformative;
    for (auto& m : items_) {
      // Preset because the result of get_Type is not looked at: a message that fails to answer
      // counts as Empty and so as informative.
      halvexGPMessageType t = halvexGPMessageTypeEmpty;
      m->get_Type(&t);
      max = std::max(max, severity_of(t));
    }
    *severity = max;
    return S_OK;
  }

 private:
  // Shared path of the four text methods: builds the message through make_message and appends it
  // only once that succeeded, so a failure leaves the list unchanged.
  HRESULT add(halvexGPMessageType type, LONG code, BSTR text) {
    ComPtr<IGPMessage> m;
    if (HRESULT hr = make_message(type, code, com::bstr_view(text), m.put()); FAILED(hr)) return hr;
    items_.push_back(m);
    return S_OK;
  }
  std::vector<ComPtr<IGPMessage>> items_;
};

}  // namespace

// Builds a message and hands its reference to the caller, who must release it. The type must be
// one that put_Type accepts; otherwise the message stays Empty.
HRESULT make_message(halvexGPMessageType type, LONG code, std::u16string_view text, IGPMessage** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<Message> m = com::make_object<Message>();
  if (!m) return E_OUTOFMEMORY;
  m->put_Type(type);
  m->put_ErrorCode(code);
  Bstr b(text);
  m->put_Description(b);
  *out = m.detach();
  return S_OK;
}

// Aggregation is not supported, so a non-null outer object is refused before anything is created.
HRESULT create_message(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<Message>(riid, ppv);
}
HRESULT create_messages(IUnknown* outer, REFIID riid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : com::create_object<Messages>(riid, ppv);
}

}  // namespace orvane::geoprocessing::detail
