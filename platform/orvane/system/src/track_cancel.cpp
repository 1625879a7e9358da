// The track-cancel object and the step progressors. Nothing here draws on a
// screen: a progressor keeps its state for whoever asks, and the recording
// progressor also writes down every change, so tests can see exactly what a
// long operation reported.
#include <string>
#include <vector>

#include "classes.h"
#include "orvane/com/object.h"
#include "orvane/com/property.h"

namespace orvane::system::detail {
namespace {

using com::Bstr;
using com::ComObject;
using com::ComPtr;

// Provides a cancel flag that long operations can poll, and a progressor that tracks a position
// within a range. A track-cancel object holds a reference to one progressor and hands it out, but
// does not drive it; whoever runs the operation calls both. One progressor class serves both the
// plain and the recording kind, chosen by a constructor flag that the factory functions at the end
// pass in. State changes go through record, which keeps their text only for the recording kind.
class CTrackCancel final : public ComObject<CTrackCancel, ITrackCancel> {
 public:
  HRESULT Cancel() override {
    cancelled_ = true;
    return S_OK;
  }
  HRESULT Reset() override {
    // Clears only the flag; the progressor and the two stored options stay as they were.
    cancelled_ = false;
    return S_OK;
  }
  ORV_STORED_PROPERTY(CancelOnClick, VARIANT_BOOL, on_click_)
  ORV_STORED_PROPERTY(CancelOnKeyPress, VARIANT_BOOL, on_key_)
  HRESULT Continue(VARIANT_BOOL* Continue) override {
    if (!Continue) return E_POINTER;
    *Continue = cancelled_ ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Progressor(IProgressor** Progressor) override { return progressor_.copy_to(Progressor); }
  HRESULT putref_Progressor(IProgressor* Progressor) override {
    progressor_ = Progressor;
    return S_OK;
  }

 private:
  ~CTrackCancel() override = default;

  bool cancelled_ = false;
  // Continue does not look at these two options; only Cancel and Reset change what it answers.
  VARIANT_BOOL on_click_ = VARIANT_FALSE;
  VARIANT_BOOL on_key_ = VARIANT_FALSE;
  ComPtr<IProgressor> progressor_;
};

class CStepProgressor final : public ComObject<CStepProgressor, IStepProgressor, IRecordingProgressor> {
 public:
  explicit CStepProgressor(bool recording) : recording_(recording) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Only the recording kind answers IRecordingProgressor.
    if (!recording_ && riid == IRecordingProgressor::iid) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }

  // ------------------------------------------------------------ IProgressor

  HRESULT put_Message(BSTR Message) override {
    // Keeps null apart from an empty text, so get_Message can return null after a null was set,
    // just as it does before any message was set.
    message_ = Message ? Bstr(com::bstr_view(Message)) : Bstr();
    record(u"Message " + message_.str());
    return S_OK;
  }
  HRESULT get_Message(BSTR* Message) override { return message_.copy_to(Message); }
  HRESULT Show() override {
    visible_ = true;
    record(u"Show");
    return S_OK;
  }
  HRESULT Hide() override {
    visible_ = false;
    record(u"Hide");
    return S_OK;
  }
  HRESULT Step() override {
    // Added in 64 bits, because a position near the largest LONG plus the step would overflow 32
    // bits before the clamp could act.
    LONGLONG next = static_cast<LONGLONG>(position_) + step_;
    // With position 4, step 2 and maximum 5, next is 6 and becomes 5. The lower limit is applied
    // second, so it also catches negative steps.
    if (next > max_) next = max_;
    if (next < min_) next = min_;
    position_ = static_cast<LONG>(next);
    // Records the position after clamping, so a step at the end of the range still adds an event
    // that repeats the last number.
    record(u"Step " + number(position_));
    return S_OK;
  }

  // ------------------------------------------------------------ IStepProgressor

  HRESULT get_MinRange(LONG* v) override { return get(min_, v); }
  HRESULT put_MinRange(LONG v) override { return set(min_, v, u"MinRange "); }
  HRESULT get_MaxRange(LONG* v) override { return get(max_, v); }
  HRESULT put_MaxRange(LONG v) override { return set(max_, v, u"MaxRange "); }
  HRESULT get_StepValue(LONG* v) override { return get(step_, v); }
  HRESULT put_StepValue(LONG v) override { return set(step_, v, u"StepValue "); }
  HRESULT get_Position(LONG* v) override { return get(position_, v); }
  HRESULT put_Position(LONG v) override { return set(position_, v, u"Position "); }

  // ------------------------------------------------------------ IRecordingProgressor

  HRESULT get_EventCount(LONG* Count) override {
    if (!Count) return E_POINTER;
    *Count = static_cast<LONG>(events_.size());
    return S_OK;
  }
  HRESULT GetEvent(LONG Index, BSTR* Event) override {
    if (!Event) return E_POINTER;
    *Event = nullptr;
    // The negative test must come first, since the cast to size_t would turn -1 into a huge
    // number.
    if (Index < 0 || static_cast<std::size_t>(Index) >= events_.size())
      return com::report_error(E_INVALIDARG, "The event index is out of range", "RecordingStepProgressor",
                               IRecordingProgressor::iid);
    return Bstr(events_[static_cast<std::size_t>(Index)]).copy_to(Event);
  }
  HRESULT Clear() override {
    // Drops the recorded events only; message, range and position remain.
    events_.clear();
    return S_OK;
  }

 private:
  ~CStepProgressor() override = default;

  static std::u16string number(LONG v) { return com::to_u16(std::to_string(v)); }
  static HRESULT get(LONG value, LONG* out) { return com::copy_out(value, out); }
  // Shared by the four numeric setters. The value is stored as given, without a range check; the
  // range is applied in Step alone. Setting the same value again still counts as an event.
  HRESULT set(LONG& field, LONG value, std::u16string_view label) {
    field = value;
    record(std::u16string(label) + number(value));
    return S_OK;
  }
  void record(std::u16string event) {
    if (recording_) events_.push_back(std::move(event));
  }

  bool recording_;
  Bstr message_;
  bool visible_ = false;
  LONG min_ = 0;
  LONG max_ = 100;
  LONG step_ = 1;
  LONG position_ = 0;
  std::vector<std::u16string> events_;
};

}  // namespace

// The factory functions share this order: check ppv, clear it, then refuse aggregation, so a
// caller that passes an outer object gets an error and a null pointer.
HRESULT create_track_cancel_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CTrackCancel>(riid, ppv);
}

HRESULT create_step_progressor_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // The last argument goes to the constructor: false makes the plain kind, true the recording one.
  return com::create_object<CStepProgressor>(riid, ppv, false);
}

HRESULT create_recording_progressor_class(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return com::create_object<CStepProgressor>(riid, ppv, true);
}

}  // namespace orvane::system::detail
