// Connection points: the event source side of COM.
//
// A class that raises events lists `ConnectionPoints` among its interfaces
// and adds one point per source interface in its constructor:
//
//   class CThing final : public ComObject<CThing, IThing, ConnectionPoints> {
//    public:
//     CThing() { add_connection_point(IThingEvents::iid); }
//     void changed() { fire<IThingEvents>([](IThingEvents* s) { return s->OnChange(); }); }
//   };
//
// The container holds its points; a point holds only a weak pointer back to
// its container (no reference cycle), which the container clears when it
// goes. A point that outlives its container answers
// GetConnectionPointContainer with E_UNEXPECTED.
//
// A point keeps its sinks in connection order. Cookies start at 1 and are
// never reused. Advise asks the sink for the connection interface and keeps
// that pointer (CONNECT_E_CANNOTCONNECT when the sink does not answer it);
// Unadvise of a cookie it does not hold gives CONNECT_E_NOCONNECTION.
// Firing works on a snapshot of the sinks, so a sink may Advise or Unadvise
// from inside an event.
#pragma once

#include <mutex>
#include <type_traits>
#include <vector>

#include "orvane/com/object.h"

namespace orvane::com {

class ConnectionPoint final : public ComObject<ConnectionPoint, IConnectionPoint> {
 public:
  // `container` is not referenced; it must call detach_container() before it
  // goes (ConnectionPoints does). Null only when out of memory.
  static ComPtr<ConnectionPoint> create(IConnectionPointContainer* container, REFIID iid);

  HRESULT GetConnectionInterface(IID* pIID) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
  HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
  HRESULT Unadvise(DWORD dwCookie) override;
  HRESULT EnumConnections(IEnumConnections** ppEnum) override;

  const IID& connection_iid() const noexcept { return iid_; }
  void detach_container() noexcept;
  std::size_t connection_count() const;
  // The connected sinks in connection order, each the pointer that answered
  // the connection interface (typed as IUnknown).
  std::vector<ComPtr<IUnknown>> sinks() const;

  // Calls `fn(Sink*)` for every sink in connection order, all of them even
  // when some fail, and returns the first failing HRESULT (S_OK when none
  // failed; `fn` may also return nothing). A Sink other than the connection
  // interface is asked of each sink, which is skipped when it lacks it.
  template <typename Sink, typename Fn>
  HRESULT for_each_sink(Fn&& fn) const {
    HRESULT first = S_OK;
    for (const ComPtr<IUnknown>& unknown : sinks()) {
      ComPtr<Sink> sink;
      if (Sink::iid == iid_)
        sink = static_cast<Sink*>(unknown.get());
      else if (FAILED(unknown->QueryInterface(Sink::iid, sink.put_void())) || !sink)
        continue;
      if constexpr (std::is_void_v<std::invoke_result_t<Fn&, Sink*>>) {
        fn(sink.get());
      } else {
        const HRESULT hr = fn(sink.get());
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
      }
    }
    return first;
  }

 private:
  ConnectionPoint(IConnectionPointContainer* container, REFIID sink_iid) : container_(container), iid_(sink_iid) {}
  ~ConnectionPoint() override;

  struct Connection {
    DWORD cookie;
    ComPtr<IUnknown> sink;
  };

  mutable std::mutex mutex_;
  IConnectionPointContainer* container_;  // weak; guarded by mutex_
  const IID iid_;
  DWORD next_cookie_ = 1;                 // guarded by mutex_
  std::vector<Connection> connections_;   // guarded by mutex_
};

// IConnectionPointContainer over the points a class adds; see the top of
// this file.
class ConnectionPoints : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

  // Adds the point for a source interface (once per IID; a second call
  // returns the first point). Null only when out of memory.
  ConnectionPoint* add_connection_point(REFIID sink_iid);
  ConnectionPoint* connection_point(REFIID sink_iid) const noexcept;

  // Fires an event to every sink of the point for Sink::iid (see
  // ConnectionPoint::for_each_sink); S_OK when there is no such point.
  template <typename Sink, typename Fn>
  HRESULT fire(Fn&& fn) const {
    ConnectionPoint* point = connection_point(Sink::iid);
    return point ? point->for_each_sink<Sink>(std::forward<Fn>(fn)) : S_OK;
  }

 protected:
  ConnectionPoints() = default;
  ~ConnectionPoints();
  ConnectionPoints(const ConnectionPoints&) = delete;
  ConnectionPoints& operator=(const ConnectionPoints&) = delete;

 private:
  std::vector<ComPtr<ConnectionPoint>> points_;  // set up by the constructor, fixed afterwards
};

}  // namespace orvane::com
