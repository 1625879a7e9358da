// The geodatabase library's type library ID and the CLSIDs of its classes.
#pragma once

#include "orvane/com/types.h"

inline constexpr GUID LIBID_orvaneGeoDatabase = make_guid("0475BDB1-E5B2-4CA2-9127-B4B1683E70C2");

// Workspace factories: personal geodatabase (*.mdb file), file geodatabase
// (*.gdb folder).
inline constexpr CLSID CLSID_PersonalGeodatabaseWorkspaceFactory = make_guid("DD48C96A-D92A-11D1-AA81-00C04FA33A15");
inline constexpr CLSID CLSID_FileGeodatabaseWorkspaceFactory = make_guid("71FE75F0-EA0C-4406-873E-B7D53748AE7E");
inline constexpr CLSID CLSID_RemoteDatabaseWorkspaceFactory = make_guid("6E1C2B7A-3F4D-4C9B-9B1E-52A7D0C4E815");
inline constexpr CLSID CLSID_Field = make_guid("F94F7534-9FDF-11D0-BEC7-00805F7C4268");
inline constexpr CLSID CLSID_Fields = make_guid("F94F7535-9FDF-11D0-BEC7-00805F7C4268");
inline constexpr CLSID CLSID_GeometryDef = make_guid("FF741361-B309-5509-AA7D-5ACC35A3D94D");
inline constexpr CLSID CLSID_CodedValueDomain = make_guid("F84C6C1B-47FF-11D2-9933-0000F80372B4");
inline constexpr CLSID CLSID_RangeDomain = make_guid("9D3FFCDA-48AE-5872-B340-B13C5D0F2631");
inline constexpr CLSID CLSID_QueryFilter = make_guid("FDFEBD95-ED75-11D0-9A95-080009EC734B");
// The persistable workspace name (created when a stream loads one).
inline constexpr CLSID CLSID_WorkspaceName = make_guid("3C41348C-15A3-57FB-BA57-7596C6786D97");
