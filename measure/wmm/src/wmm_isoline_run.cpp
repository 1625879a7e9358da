// The magnetic isoline tool's run: the six steps on a geoprocessor of its
// own, in a folder of the run's own (see WMMIsolineGPFunction.cpp).
#include <unistd.h>

#include "wmm_isoline_internal.h"
#include "orvane/geodatabase/interfaces/classes.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/rows.h"

namespace drav::measure::isolines {

// Ends the edit session that step 4 opened; discards the edits unless the
// step got to the end (a shapefile keeps what was written; the run's folder
// goes anyway).
class EditSession {
 public:
  // Keeps a plain pointer without a reference, so the utilities object must outlive the session.
  explicit EditSession(IGPUtilities* u) : utilities_(u) {}
  ~EditSession() {
    if (open_) utilities_->EndFeatureClassEdit(VARIANT_TRUE);
  }
  // To be called only once BeginFeatureClassEdit has succeeded; otherwise the destructor would end
  // an edit that never began.
  void opened() { open_ = true; }
  HRESULT close() {
    // Cleared before the call, so the destructor does not end the session a second time even when
    // saving fails.
    open_ = false;
    return utilities_->EndFeatureClassEdit(VARIANT_FALSE);
  }

 private:
  IGPUtilities* utilities_;
  bool open_ = false;
};

HRESULT CWMMIsolineGPFunction::execute(IArray* values, ITrackCancel* track, IGPEnvironmentManager* env,
                                       IGPMessages* messages) {
  if (!env) return E_POINTER;
  ComPtr<IGeoProcessorSettings> settings = ComPtr<IGPEnvironmentManager>(env).as<IGeoProcessorSettings>();
  if (!settings) return E_NOINTERFACE;
  // S_FALSE, for a thread already initialised, is a success that still has to be balanced by
  // CoUninitialize. A failure, such as a thread in another threading mode, must not be balanced,
  // and the run then goes on with COM as the caller set it up.
  const HRESULT com_init = CoInitialize(nullptr);
  struct ComScope {
    HRESULT hr;
    ~ComScope() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } com_scope{com_init};

  // Declared after com_scope and so destroyed before it: the run's COM objects are released before
  // CoUninitialize. The run folder goes with it, however execute ends.
  Run run;
  run.track = track;
  run.messages = messages;
  run.gp = make<IGeoProcessor>(CLSID_GeoProcessor);
  // Has to come before the two settings below are changed, as it saves the values they overwrite.
  SettingsGuard restore(settings.get());
  check(settings->put_OverwriteOutput(VARIANT_TRUE));
  // Keeps the intermediate datasets of steps 1 to 5 out of the user's map. It is switched on again
  // just before step 6 writes the real output.
  check(settings->put_AddOutputsToMap(VARIANT_FALSE));
  // The run's own datasets are always fresh; the host decides for the
  // output (step 6).
  check(run.gp->put_OverwriteOutput(VARIANT_TRUE));

  ComPtr<IGPValue> cell_value = value_of(values, u"cell_size");
  // Any other kind of value leaves the cell size at its default of 1.0.
  if (auto number = cell_value.as<IGPDouble>())
    if (number->get_Value(&run.cell) != S_OK) return E_POINTER;
  ComPtr<IGPParameter> extent;
  check(GPParameter_GetByName(values, Bstr(u"in_extent"), extent.put()));

  Bstr temp;
  CDRAVUtils::System_GetTempPath(temp.put());
  // Must precede the three paths below, which are built on the folder's name.
  check(run.folder.make(temp.str()));
  run.points = run.folder / "WMMPoint";
  run.points_file = run.folder / "WMMPoint.shp";
  run.values_raster = run.folder / "Raster";

  ResolveOutputSpatialReference(values, env);
  ComPtr<IGPEnvironment> output_cs;
  check(env->FindEnvironment(Bstr(u"outputCoordinateSystem"), output_cs.put()));
  ComPtr<IGPCoordinateSystem> cs = make<IGPCoordinateSystem>(CLSID_GPCoordinateSystem);
  check(cs->putref_SpatialReference(output_sr_.get()));
  Bstr cs_text;
  check(ComPtr<IGPCoordinateSystem>(cs).as<IGPValue>()->GetAsText(cs_text.put()));
  // Set on the run's own geoprocessor, as text, so the tools of the later steps write in the
  // output coordinate system.
  check(run.gp->SetEnvironmentValue(Bstr(u"outputCoordinateSystem"), *Variant(cs_text).get()));

  const auto step = [&](int index, auto&& body) -> HRESULT {
    messages->AddMessage(Bstr(kSteps[index].progress));
    // The boundary turns an exception into a result, so the step's failure text is still added
    // after whatever the body reported itself.
    HRESULT hr = quiet_boundary(body);
    if (hr == S_OK) return S_OK;
    add_error(messages, kSteps[index].failure);
    // Only S_OK counts as done. A body that returns S_FALSE, as step 4 does when editing cannot
    // begin, would pass a FAILED test, so it becomes E_FAIL here and ends the run.
    return FAILED(hr) ? hr : E_FAIL;
  };
  // The order is fixed because each step reads what the one before left in the folder: raster,
  // points, points with a WMM field, filled field, raster of values, contours. The first failure
  // ends the run.
  if (HRESULT hr = step(0, [&] { return GetInputRaster(values, run); }); FAILED(hr)) return hr;
  if (HRESULT hr = step(1, [&] { return ConvertRasterToPoints(run); }); FAILED(hr)) return hr;
  if (HRESULT hr = step(2, [&] { return AddValueField(run); }); FAILED(hr)) return hr;
  if (HRESULT hr = step(3, [&] { return CalculateMagneticValues(values, run); }); FAILED(hr)) return hr;
  if (HRESULT hr = step(4, [&] { return ConvertPointsToRaster(run); }); FAILED(hr)) return hr;
  check(settings->put_AddOutputsToMap(VARIANT_TRUE));
  check(run.gp->put_OverwriteOutput(restore.overwrite()));
  if (HRESULT hr = step(5, [&] { return CreateIsolines(values, run); }); FAILED(hr)) return hr;
  messages->AddMessage(Bstr(kFinished));
  return S_OK;
}

// Runs a platform tool on the run's geoprocessor. When it fails, its own
// error messages come first, so the user sees why.
HRESULT CWMMIsolineGPFunction::run_tool(Run& run, const char16_t* tool, std::initializer_list<Variant> args) {
  ComPtr<IVariantArray> list = make<IVariantArray>(CLSID_VarArray);
  // Tools take their arguments by position, so callers must list them in the tool's own order.
  for (const Variant& a : args) check(list->Add(*a.get()));
  ComPtr<IGeoProcessorResult> result;
  const HRESULT hr = run.gp->Execute(Bstr(std::u16string_view(tool)), list.get(), run.track, result.put());
  // The result object may be missing after a failure, and then there are no inner messages to pass
  // on.
  if (FAILED(hr) && result) {
    ComPtr<IGPMessages> inner;
    result->get_Messages(inner.put());
    LONG n = 0;
    if (inner) inner->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IGPMessage> m;
      inner->GetMessage(i, m.put());
      VARIANT_BOOL error = VARIANT_FALSE;
      if (m) m->IsError(&error);
      // Warnings and plain messages of the tool are dropped; a missing message is skipped too, as
      // error starts out false.
      if (!error) continue;
      Bstr text;
      m->get_Description(text.put());
      add_error(run.messages, text.view());
    }
  }
  return hr;
}

// Step 1.
HRESULT CWMMIsolineGPFunction::GetInputRaster(IArray* values, Run& run) {
  run.raster = false;
  ComPtr<IGPValue> input = value_of(values, u"in_extent");
  if (!input) return E_POINTER;
  if (is_raster_value(input.get())) {
    // The raster's own cells become the points; the grid of step 5 spans
    // its extent at the run's cell size.
    if (ComPtr<IEnvelope> e = extent_of(input.get())) {
      double w = 0, h = 0;
      e->get_Width(&w);
      e->get_Height(&h);
      if (HRESULT hr = check_grid(run, w, h); FAILED(hr)) return hr;
    }
    // Also reached when the raster reports no extent and the grid check was skipped; the point
    // count in step 4 then remains as the bound.
    run.raster = true;
    run.raster_path = text_of(input.get());
    return S_OK;
  }
  ComPtr<IFeatureClass> features;
  ComPtr<IQueryFilter> filter;
  // Besides the class this can deliver a filter belonging to the input, which the search uses when
  // the user gave no where clause.
  check(utilities_->DecodeFeatureClass(input.get(), features.put(), filter.put()));
  if (!features) return E_POINTER;
  ComPtr<IGPValue> where = value_of(values, u"where_clause");
  if (where && !is_empty(where.get())) {
    // A where clause replaces the filter that came with the input; the two are not combined.
    filter = make<IQueryFilter>(CLSID_QueryFilter);
    check(filter->put_WhereClause(Bstr(text_of(where.get()))));
  }
  ComPtr<IFeatureCursor> cursor;
  check(features->Search(filter.get(), VARIANT_FALSE, cursor.put()));
  ComPtr<IEnvelope> extent;
  if (HRESULT hr = GetFeatureExtent(cursor.get(), extent.put()); FAILED(hr)) {
    if (hr == E_POINTER) add_error(run.messages, u"The input holds no feature with a shape to take the extent from.");
    return hr;
  }
  // The extent has been projected to the output system where there is one, so width, height and
  // cell size are measured in the same units.
  double w = 0, h = 0;
  extent->get_Width(&w);
  extent->get_Height(&h);
  if (HRESULT hr = check_grid(run, w, h); FAILED(hr)) return hr;
  ComPtr<IGPEnvelope> box = make<IGPEnvelope>(CLSID_GPEnvelope);
  check(box->putref_Envelope(extent.get()));
  // The raster tool takes its extent as text, so the envelope is wrapped in a geoprocessing value
  // that can write itself out.
  const std::u16string extent_text = text_of(ComPtr<IGPEnvelope>(box).as<IGPValue>().get());
  run.raster_path = run.folder / "WMMInRaster";
  // Only the positions of the cells matter. The constant 1.0 never reaches the model, because step
  // 4 reads cell values for raster input alone.
  return run_tool(run, u"CreateConstantRaster_sa",
                  {Variant(Bstr(run.raster_path)), Variant(1.0), Variant(Bstr(u"FLOAT")), Variant(run.cell),
                   Variant(Bstr(extent_text))});
}

// On success the caller owns one reference to the envelope; on failure *out is null.
HRESULT CWMMIsolineGPFunction::GetFeatureExtent(IFeatureCursor* cursor, IEnvelope** out) {
  *out = nullptr;
  if (!cursor) return E_FAIL;
  ComPtr<IEnvelope> extent;
  bool any = false;
  for (bool first = true;; first = false) {
    ComPtr<IFeature> feature;
    HRESULT hr = cursor->NextFeature(feature.put());
    // A failure after the first read is returned, so an extent of only part of the features is
    // never used. A failure on the first read leaves the loop with nothing found and comes out as
    // E_POINTER below.
    if (FAILED(hr) && !first) return hr;
    if (hr != S_OK || !feature) break;
    ComPtr<IGeometry> shape;
    check(feature->get_Shape(shape.put()));
    if (!shape) continue;
    ComPtr<IEnvelope> e;
    check(shape->get_Envelope(e.put()));
    VARIANT_BOOL empty = VARIANT_TRUE;
    e->get_IsEmpty(&empty);
    // Features with a null or empty shape add nothing to the extent and do not stop the search.
    if (empty) continue;
    if (!extent) {
      // The first usable envelope becomes the running extent that later ones widen, and its
      // spatial reference is the one examined below.
      extent = e;
    } else {
      check(extent->Union(e.get()));
    }
    any = true;
  }
  // Must come before the spatial reference is read, since extent is still null when no feature had
  // a shape.
  if (!any) return E_POINTER;
  ComPtr<ISpatialReference> sr;
  check(extent->get_SpatialReference(sr.put()));
  if (!sr) return E_POINTER;
  bool equal = false;
  if (output_sr_) {
    auto a = sr.as<IClone>(), b = output_sr_.as<IClone>();
    VARIANT_BOOL eq = VARIANT_FALSE;
    // If either system cannot be compared, eq stays false and the extent is projected.
    if (a && b) check(a->IsEqual(b.get(), &eq));
    equal = eq != VARIANT_FALSE;
    if (!equal)
      if (HRESULT hr = extent->Project(output_sr_.get()); hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  }
  *out = extent.detach();
  return S_OK;
}

// Step 2.
HRESULT CWMMIsolineGPFunction::ConvertRasterToPoints(Run& run) {
  // The cell values travel with the points; step 4 finds them again in the field GRID_CODE.
  return run_tool(run, u"RasterToPoint_conversion",
                  {Variant(Bstr(run.raster_path)), Variant(Bstr(run.points)), Variant(Bstr(u"VALUE"))});
}

// Step 3.
HRESULT CWMMIsolineGPFunction::AddValueField(Run& run) {
  // The field name has to agree with the one that step 4 looks up and step 5 turns into a raster.
  return run_tool(run, u"AddField_management",
                  {Variant(Bstr(run.points_file)), Variant(Bstr(u"WMM")), Variant(Bstr(u"DOUBLE"))});
}

// Step 5.
HRESULT CWMMIsolineGPFunction::ConvertPointsToRaster(Run& run) {
  // MEAN matters when an input raster is finer than the cell size: several points then fall into
  // one cell and are averaged.
  return run_tool(run, u"PointToRaster",
                  {Variant(Bstr(run.points_file)), Variant(Bstr(run.values_raster)), Variant(Bstr(u"WMM")),
                   Variant(Bstr(u"MEAN")), Variant(Bstr(u"NONE")), Variant(run.cell)});
}

// Step 6.
HRESULT CWMMIsolineGPFunction::CreateIsolines(IArray* values, Run& run) {
  ComPtr<IGPValue> output = value_of(values, u"out_features");
  if (!output) return E_FAIL;
  Bstr out_path;
  check(output->GetAsText(out_path.put()));
  ComPtr<IGPValue> levels = value_of(values, u"isoline_values");
  if (auto many = levels.as<IGPMultiValue>()) {
    LONG n = 0;
    check(many->get_Count(&n));
    // A list with at least one value wins, and base value and interval are not even read. An empty
    // list falls through to them.
    if (n >= 1) {
      Bstr list;
      check(levels->GetAsText(list.put()));
      return run_tool(run, u"ContourList_sa", {Variant(Bstr(run.values_raster)), Variant(out_path), Variant(list)});
    }
  }
  // The zeros are handed on when a parameter does not hold a double value.
  double base = 0, interval = 0;
  for (auto [name, slot] : {std::pair{u"base_value", &base}, std::pair{u"isoline_interval", &interval}}) {
    ComPtr<IGPValue> v = value_of(values, name);
    if (auto number = v.as<IGPDouble>()) {
      HRESULT hr = number->get_Value(slot);
      if (FAILED(hr)) return hr;
    }
  }
  // The interval goes before the base value here, the reverse of the order in which the loop reads
  // them.
  return run_tool(run, u"Contour_sa",
                  {Variant(Bstr(run.values_raster)), Variant(out_path), Variant(interval), Variant(base)});
}

HRESULT CWMMIsolineGPFunction::CalculateMagneticValues(IArray* values, Run& run) {
  IGPMessages* messages = run.messages;
  ComPtr<IWorkspaceFactory> factory = make<IWorkspaceFactory>(CLSID_ShapefileWorkspaceFactory);
  ComPtr<IWorkspace> workspace;
  check(factory->OpenFromFile(Bstr(run.folder.path()), 0, workspace.put()));
  ComPtr<IFeatureWorkspace> fw = workspace.as<IFeatureWorkspace>();
  if (!fw) return E_NOINTERFACE;
  ComPtr<IFeatureClass> points;
  // The workspace is the run folder itself, so the shapefile is opened by bare name, without path
  // or extension.
  check(fw->OpenFeatureClass(Bstr(u"WMMPoint"), points.put()));

  // A raster input gives one point per cell: the same bound as an extent.
  LONG total = 0;
  // Step 1 measured the grid at the run's cell size, but points come at the raster's own. A raster
  // of 1000 by 1000 units passes as about 10,000 cells at size 10, yet with cells of 1 unit it
  // gives 1,000,000 points.
  check(points->FeatureCount(nullptr, &total));
  if (static_cast<double>(total) > static_cast<double>(kMaxIsolineGridPoints)) {
    add_error(messages,
              orvane::com::to_u16("The input raster gives " + grouped(total) + " points, more than the limit of " +
                                  grouped(static_cast<double>(kMaxIsolineGridPoints)) + " points"));
    return E_INVALIDARG;
  }

  // From opened() on, a return or exception before close() discards the edits through the
  // destructor.
  EditSession session(utilities_.get());
  if (utilities_->BeginFeatureClassEdit(points.get()) != S_OK) {
    add_error(messages, u"Cannot edit feature class. ");
    return S_FALSE;
  }
  session.opened();
  bool keep_going = true;
  if (run.track) {
    VARIANT_BOOL go = VARIANT_TRUE;
    run.track->Continue(&go);
    keep_going = go != VARIANT_FALSE;
  }
  ComPtr<IWorkspaceEdit> edit = workspace.as<IWorkspaceEdit>();
  if (!edit) return E_NOINTERFACE;
  check(utilities_->StartEditOperation(edit.get()));

  ComPtr<IFeatureCursor> cursor;
  check(points->Update(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> feature;
  if (FAILED(cursor->NextFeature(feature.put()))) {
    add_error(messages, u"Cannot edit feature class. Check for accessibility.");
    return S_FALSE;
  }

  Bstr field_name(text_of(value_of(values, u"magnetic_field").get()));
  double year = -1.0;
  CDRAVUtils::GetDecimalDate(Bstr(text_of(value_of(values, u"date").get())), &year);
  double altitude = 0;
  {
    ComPtr<IGPDouble> number = value_of(values, u"altitude").as<IGPDouble>();
    // Unlike the cell size, the altitude has no default to fall back on, so another kind of value
    // ends the step.
    if (!number) return E_POINTER;
    check(number->get_Value(&altitude));
  }
  LONG unit = 0;
  check(GetUnitCodeFromName(Bstr(text_of(value_of(values, u"altitude_unit").get())), &unit));
  ComPtr<IUnitConverter> converter = make<IUnitConverter>(CLSID_UnitConverter);
  // Used for the altitude parameter and for raster cell values, so the chosen unit applies to
  // both. With Kilometers, 2 becomes 2000.
  const auto to_metres = [&](double v) {
    double m = 0;
    check(converter->ConvertUnits(v, static_cast<halvexUnits>(unit), halvexMeters, &m));
    return m;
  };
  altitude_ = to_metres(altitude);

  LONG wmm = -1, grid_code = -1;
  check(points->FindField(Bstr(u"WMM"), &wmm));
  // Looked up for raster input only. The points of the constant raster also carry a cell value,
  // and reading it would put them at altitude 1 instead of the one the user gave.
  if (run.raster) check(points->FindField(Bstr(u"GRID_CODE"), &grid_code));

  ComPtr<IGeoDataset> geo = points.as<IGeoDataset>();
  if (!geo) {
    add_error(messages, u"Can't get the GeoDataset from feature class to get the spatial reference.");
    return S_FALSE;
  }
  ComPtr<ISpatialReference> sr;
  check(geo->get_SpatialReference(sr.put()));
  ComPtr<ISpatialReferenceFactory> srf = make<ISpatialReferenceFactory>(CLSID_SpatialReferenceEnvironment);
  ComPtr<IGeographicCoordinateSystem> wgs84;
  // 4326 is the EPSG code of WGS 1984, the system in which latitude and longitude go to the model.
  check(srf->CreateGeographicCoordinateSystem(4326, wgs84.put()));
  // Decided once for the whole class, which saves projecting point by point when the data is
  // already in that system.
  const bool in_wgs84 = AreCoordinateSystemsEqual(sr.get(), ComPtr<ISpatialReference>(wgs84).get());

  // Stays null when the text matches no name; the model is then not called. It points into the
  // constant table, so it stays valid after the loop.
  const Field* selected = nullptr;
  for (const FieldName& f : kFieldNames)
    if (same_text(field_name, f.name)) {
      selected = &f.field;
      break;
    }

  // Stays null without a tracker or when its progressor cannot count steps; the run then goes on
  // without showing progress.
  ComPtr<IStepProgressor> progress;
  if (run.track) {
    ComPtr<IProgressor> p;
    if (SUCCEEDED(run.track->get_Progressor(p.put())) && p) progress = p.as<IStepProgressor>();
  }
  LONG done = 0, shown = -1;
  // A missing WMM field leaves wmm at -1 and the loop does not run at all.
  while (feature && keep_going && wmm >= 0) {
    ComPtr<IGeometry> shape;
    // A copy, because projecting it to WGS 1984 below must not move the shape that is stored with
    // the feature.
    check(feature->get_ShapeCopy(shape.put()));
    LONG oid = 0;
    check(feature->get_OID(&oid));
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (shape) check(shape->get_IsEmpty(&empty));
    const std::u16string oid_text = orvane::com::to_u16(std::to_string(oid));
    if (!shape || empty) {
      messages->AddWarning(Bstr(u"   Feature OID: "));
      messages->AddWarning(Bstr(oid_text));
      messages->AddWarning(Bstr(u" Warning: Invalid Geometry"));
    } else {
      // Each point has a boundary of its own, so one that fails costs a warning with its OID and
      // the loop goes on to the next.
      const HRESULT point_hr = quiet_boundary([&] {
        ComPtr<IPoint> point = shape.as<IPoint>();
        if (!point) throw ComError(E_NOINTERFACE, "The shape is not a point");
        if (!in_wgs84) {
          // The point needs its source system before it can be projected.
          point->putref_SpatialReference(sr.get());
          if (point->Project(ComPtr<ISpatialReference>(wgs84).get()) != S_OK)
            messages->AddWarning(Bstr(u"Unable to project to WGS1984"));
        }
        double lat = 0, lon = 0;
        // Y is the latitude and X the longitude, and the model takes the latitude first.
        check(point->get_Y(&lat));
        check(point->get_X(&lon));
        // Each point of a raster input is computed at its own cell value.
        double metres = altitude_;
        if (grid_code >= 0) {
          Variant cell;
          check(feature->get_Value(grid_code, cell.put()));
          // A cell that is empty, null or not a number leaves the point at the altitude of the
          // parameters.
          if (cell.vt() != VT_EMPTY && cell.vt() != VT_NULL && SUCCEEDED(cell.change_type(VT_R8)))
            metres = to_metres(cell->dblVal);
        }
        double result = 0;
        Bstr message;
        VARIANT_BOOL refused = VARIANT_FALSE;
        if (selected) {
          // Nine null pointers, one for each Field, of which just the selected one is pointed at
          // result. For easterly that is slot[4].
          double* slot[9] = {};
          slot[static_cast<int>(*selected)] = &result;
          // The result pointers follow the model's own order, not that of the enum, so each is
          // picked by name. Swapping two would store the wrong quantity without an error.
          model_->ProcessMagneticElements(
              lat, lon, year, metres, &parallel1_, &parallel2_, &semi_major_, &semi_minor_, slot[int(Field::northerly)],
              slot[int(Field::easterly)], slot[int(Field::vertical)], slot[int(Field::horizontal)],
              slot[int(Field::total)], slot[int(Field::inclination)], slot[int(Field::declination)],
              slot[int(Field::grid)], slot[int(Field::annual_drift)], message.put(), &refused);
          if (refused != VARIANT_FALSE) messages->AddMessage(message.get());
        }
        // A point the model refused keeps no value: the raster of step 5
        // has no data there rather than a made-up number.
        if (selected && refused == VARIANT_FALSE) check(feature->put_Value(wmm, *Variant(result).get()));
        check(feature->Store());
        return S_OK;
      });
      if (FAILED(point_hr)) {
        messages->AddWarning(Bstr(u"   Feature OID: "));
        messages->AddWarning(Bstr(oid_text));
        messages->AddWarning(Bstr(orvane::com::current_error_description()));
      }
    }
    ++done;
    if (progress && total > 0) {
      // Multiplying by 100.0 first keeps the sum in floating point, where a large count cannot
      // overflow.
      const LONG percent = static_cast<LONG>(100.0 * done / total);
      // The position is sent only when the whole percent changes. With 1000 points, done = 1 to 9
      // give 0 and done = 10 gives 1; shown starts at -1 so that the 0 is sent too.
      if (percent != shown) progress->put_Position(shown = percent);
    }
    // At the end of the data feature becomes null and stops the loop. A failed read throws, which
    // fails the step and discards the edits.
    check(cursor->NextFeature(feature.put()));
    if (run.track) {
      VARIANT_BOOL go = VARIANT_TRUE;
      check(run.track->Continue(&go));
      keep_going = go != VARIANT_FALSE;
    }
  }
  // The operation has to be finished before the session around it is closed.
  check(utilities_->StopEditOperation(edit.get(), Bstr(u"WMM Calculator")));
  // Kept last because it saves the edits and disarms the session's destructor. A failed save
  // throws, so step 5 never works on points whose values were not kept.
  return check(session.close());
}

}  // namespace drav::measure::isolines
