// Interfaces of datasets that the local workspaces of this platform do not
// implement but that the components ask of enterprise and versioned
// workspaces: the topologies of a feature dataset, the versioned-object
// flag of a topology, and the name object of a feature class. A dataset
// that does not answer them has no topologies, is not versioned, and is
// not named as a feature class.
//
// Declared like orvane/geodatabase/interfaces.h, each preceded by
// `ORVANE_DECLARED_<Interface>`.
#pragma once

#include "orvane/geodatabase/interfaces.h"

struct ITopology;

// The topologies that a feature dataset holds, by 0-based index.
#ifndef ORVANE_DECLARED_ITopologyContainer
#define ORVANE_DECLARED_ITopologyContainer
struct ITopologyContainer : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("C2A33A05-ADAB-4FC9-938C-CB0E14476686");
  virtual HRESULT get_TopologyCount(LONG* count) = 0;
  virtual HRESULT get_Topology(LONG index, ITopology** topology) = 0;

 protected:
  ~ITopologyContainer() = default;
};
#endif

// A topology of a feature dataset (the object also answers IDataset and,
// in a versioned workspace, IVersionedObject).
#ifndef ORVANE_DECLARED_ITopology
#define ORVANE_DECLARED_ITopology
struct ITopology : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("66740DAC-9CA1-5B55-869A-61D645E7ADC2");
  virtual HRESULT get_FeatureDataset(IFeatureDataset** featureDataset) = 0;

 protected:
  ~ITopology() = default;
};
#endif

// Whether a dataset of a versioned workspace is registered as versioned.
#ifndef ORVANE_DECLARED_IVersionedObject
#define ORVANE_DECLARED_IVersionedObject
struct IVersionedObject : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("4A1FB361-B863-11D1-9CE7-0000F8780619");
  virtual HRESULT get_IsRegisteredAsVersioned(VARIANT_BOOL* isRegistered) = 0;

 protected:
  ~IVersionedObject() = default;
};
#endif

// The name object of a feature class (it also answers IDatasetName and
// IName); its feature dataset's name is null for a stand-alone class.
#ifndef ORVANE_DECLARED_IFeatureClassName
#define ORVANE_DECLARED_IFeatureClassName
struct IFeatureClassName : IUnknown {
  using base_type = IUnknown;
  DRAV_INTERFACE_IID("E5E82638-F539-592B-B626-E1343822D944");
  virtual HRESULT get_FeatureDatasetName(IDatasetName** featureDatasetName) = 0;

 protected:
  ~IFeatureClassName() = default;
};
#endif

inline constexpr IID IID_ITopologyContainer = ITopologyContainer::iid;
inline constexpr IID IID_ITopology = ITopology::iid;
inline constexpr IID IID_IVersionedObject = IVersionedObject::iid;
inline constexpr IID IID_IFeatureClassName = IFeatureClassName::iid;
