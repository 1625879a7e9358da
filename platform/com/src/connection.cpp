// Connection points and the connection-point container; see connection.h.
#include "orvane/com/connection.h"

#include <limits>
#include <new>

#include "orvane/com/enumerator.h"

namespace orvane::com {
namespace {

// Lets clients subscribe sinks to an object's outgoing interfaces and lets the object fetch those
// sinks to call them. A container keeps one point per interface id; Advise on a point stores a
// sink under a cookie, and Unadvise takes it out by that cookie. Each point guards its connections
// and its container pointer with its own mutex. Enumerators and sinks() work on copies that hold
// their own references, so later changes to the list do not affect them.
struct ConnectionItem {
  DWORD cookie;
  ComPtr<IUnknown> sink;
};

}  // namespace

template <>
struct EnumCopy<ConnectionItem, CONNECTDATA> {
  static void copy(const ConnectionItem& in, CONNECTDATA& out) {
    out.dwCookie = in.cookie;
    out.pUnk = in.sink.get();
    // CONNECTDATA carries a raw pointer, so each copy takes its own reference, which the receiver
    // must release.
    if (out.pUnk) out.pUnk->AddRef();
  }
};

// ---------------------------------------------------------------- ConnectionPoint

ComPtr<ConnectionPoint> ConnectionPoint::create(IConnectionPointContainer* container, REFIID iid) {
  return ComPtr<ConnectionPoint>(new (std::nothrow) ConnectionPoint(container, iid));
}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
  if (!pIID) return E_POINTER;
  *pIID = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
  if (!ppCPC) return E_POINTER;
  // The lock is held across the AddRef so that detach_container cannot clear the pointer in
  // between. Once the container is gone, the caller gets null and E_UNEXPECTED.
  std::lock_guard lock(mutex_);
  *ppCPC = container_;
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
  if (!pdwCookie) return E_POINTER;
  *pdwCookie = 0;
  if (!pUnkSink) return E_POINTER;
  void* raw = nullptr;
  // The sink must implement this point's interface. The query runs before the lock is taken,
  // because it calls into the client's code.
  if (FAILED(pUnkSink->QueryInterface(iid_, &raw)) || !raw) return CONNECT_E_CANNOTCONNECT;
  ComPtr<IUnknown> sink;
  // QueryInterface already added the reference, so attach takes it over without adding another.
  sink.attach(static_cast<IUnknown*>(raw));
  std::lock_guard lock(mutex_);
  // The largest DWORD is never handed out, which keeps the increment below from wrapping round to
  // cookies already used.
  if (next_cookie_ == std::numeric_limits<DWORD>::max()) return CONNECT_E_ADVISELIMIT;
  try {
    connections_.push_back(Connection{next_cookie_, std::move(sink)});
  } catch (const std::bad_alloc&) {
    return CONNECT_E_ADVISELIMIT;
  }
  *pdwCookie = next_cookie_++;
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD dwCookie) {
  ComPtr<IUnknown> released;  // let go outside the lock: the sink may call back
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
      if (it->cookie == dwCookie) {
        // The reference moves out before the erase, so erasing the entry does not release the sink
        // under the lock.
        released = std::move(it->sink);
        connections_.erase(it);
        return S_OK;
      }
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<ConnectionItem> items;
  {
    std::lock_guard lock(mutex_);
    for (const Connection& c : connections_) items.push_back(ConnectionItem{c.cookie, c.sink});
  }
  ComPtr<IEnumConnections> e = make_enumerator<IEnumConnections, ConnectionItem, CONNECTDATA>(std::move(items));
  if (!e) return E_OUTOFMEMORY;
  *ppEnum = e.detach();
  return S_OK;
}

// Clears the back pointer without a Release, since the point holds no reference on its container.
void ConnectionPoint::detach_container() noexcept {
  std::lock_guard lock(mutex_);
  container_ = nullptr;
}

std::size_t ConnectionPoint::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

// Returns referenced copies, so the caller can call the sinks without the lock, even if one
// unadvises itself meanwhile.
std::vector<ComPtr<IUnknown>> ConnectionPoint::sinks() const {
  std::lock_guard lock(mutex_);
  std::vector<ComPtr<IUnknown>> out;
  out.reserve(connections_.size());
  for (const Connection& c : connections_) out.push_back(c.sink);
  return out;
}

// ---------------------------------------------------------------- ConnectionPoints

ConnectionPoints::~ConnectionPoints() {
  // Clients may keep a point alive longer than its container, so each point must forget the
  // container here.
  for (const ComPtr<ConnectionPoint>& p : points_) p->detach_container();
}

// Returns a borrowed pointer that points_ keeps alive, or null when memory runs out. Adding the
// same interface twice yields the existing point.
ConnectionPoint* ConnectionPoints::add_connection_point(REFIID sink_iid) {
  if (ConnectionPoint* existing = connection_point(sink_iid)) return existing;
  ComPtr<ConnectionPoint> point = ConnectionPoint::create(this, sink_iid);
  if (!point) return nullptr;
  try {
    points_.push_back(point);
  } catch (const std::bad_alloc&) {
    point->detach_container();
    return nullptr;
  }
  return point.get();
}

ConnectionPoint* ConnectionPoints::connection_point(REFIID sink_iid) const noexcept {
  for (const ComPtr<ConnectionPoint>& p : points_)
    if (p->connection_iid() == sink_iid) return p.get();
  return nullptr;
}

HRESULT ConnectionPoints::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  ConnectionPoint* point = connection_point(riid);
  if (!point) return CONNECT_E_NOCONNECTION;
  point->AddRef();
  *ppCP = point;
  return S_OK;
}

HRESULT ConnectionPoints::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  std::vector<ComPtr<IConnectionPoint>> items;
  for (const ComPtr<ConnectionPoint>& p : points_) items.emplace_back(p.get());
  ComPtr<IEnumConnectionPoints> e =
      make_enumerator<IEnumConnectionPoints, ComPtr<IConnectionPoint>, IConnectionPoint*>(std::move(items));
  if (!e) return E_OUTOFMEMORY;
  *ppEnum = e.detach();
  return S_OK;
}

}  // namespace orvane::com
