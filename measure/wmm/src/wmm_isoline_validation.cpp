// The magnetic isoline tool's validation: the parameters checked and
// filled in as the host asks, the output's spatial reference and its
// Lambert parameters.
#include "wmm_isoline_internal.h"

namespace drav::measure::isolines {

// Checks a contouring run's values rule by rule. validate lets the geoprocessing utilities do the
// basic checks, then replaces single messages at the parameters' indexes with its own findings.
// The output's spatial reference comes from the environments and stays in output_sr_, which the
// extent and grid variation rules read; the date text, the model's years and the Lambert figures
// are kept in members too. A broken rule becomes a message with S_OK, while a failing HRESULT
// means that validation could not go on.
HRESULT CWMMIsolineGPFunction::ResolveOutputSpatialReference(IArray* values, IGPEnvironmentManager* env) {
  output_sr_ = nullptr;
  for (const char16_t* name : {u"outputCoordinateSystem", u"cartographicCoordinateSystem"}) {
    ComPtr<ISpatialReference> sr;
    if (env) GetEnvironmentSpatialReference(name, env, sr.put());
    if (sr) {
      output_sr_ = sr;
      return S_OK;
    }
  }
  // The host's current map comes next; this platform's hosts have no
  // current view, so nothing more is found.
  (void)values;
  return orvane::com::report_error(E_FAIL,
                                   "No output coordinate system: set the environment \"outputCoordinateSystem\" (or "
                                   "\"cartographicCoordinateSystem\")");
}

// Hands back S_FALSE with sr untouched when the environment is missing or its value is no
// coordinate system, so the caller looks at the pointer and not at the HRESULT. env must not be
// null, which the caller checks first.
HRESULT CWMMIsolineGPFunction::GetEnvironmentSpatialReference(const char16_t* name, IGPEnvironmentManager* env,
                                                              ISpatialReference** sr) {
  ComPtr<IGPEnvironment> found;
  if (HRESULT hr = env->FindEnvironment(Bstr(std::u16string_view(name)), found.put()); FAILED(hr)) return hr;
  if (!found) return S_FALSE;
  ComPtr<IGPValue> value;
  if (HRESULT hr = found->get_Value(value.put()); FAILED(hr)) return hr;
  ComPtr<IGPCoordinateSystem> cs = value.as<IGPCoordinateSystem>();
  if (!cs) return S_FALSE;
  return cs->get_SpatialReference(sr);
}

bool CWMMIsolineGPFunction::AreCoordinateSystemsEqual(ISpatialReference* a, ISpatialReference* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  LONG ca = 0, cb = 0;
  a->get_FactoryCode(&ca);
  b->get_FactoryCode(&cb);
  // One positive code is enough to decide: 4326 against 4326 is equal, 4326 against 0 is not, and
  // the definitions are then left unread.
  if (ca > 0 || cb > 0) return ca == cb;
  // Systems without a code compare by their definitions.
  Bstr wa, wb;
  if (auto w = ComPtr<ISpatialReference>(a).as<ISpatialReferenceWKT>()) w->get_WKT(wa.put());
  if (auto w = ComPtr<ISpatialReference>(b).as<ISpatialReferenceWKT>()) w->get_WKT(wb.put());
  return wa.view() == wb.view();
}

HRESULT CWMMIsolineGPFunction::GetDatasetSpatialReference(const char16_t* name, IArray* values,
                                                          ISpatialReference** sr) {
  ComPtr<IGPValue> value;
  if (HRESULT hr = GPValue_GetByName(values, Bstr(std::u16string_view(name)), value.put()); FAILED(hr)) return hr;
  if (!value) return E_POINTER;
  ComPtr<IUnknown> dataset;
  if (HRESULT hr = utilities_->OpenDataset(value.get(), dataset.put()); FAILED(hr)) return hr;
  ComPtr<IGeoDataset> geo = dataset.as<IGeoDataset>();
  if (!geo) return S_FALSE;
  return geo->get_SpatialReference(sr);
}

bool CWMMIsolineGPFunction::IsLambertCoordinateSystem(IProjectedCoordinateSystem* pcs) {
  if (!pcs) return false;
  Bstr name;
  if (FAILED(pcs->get_Name(name.put()))) return false;
  return name.view().find(u"Lambert") != std::u16string_view::npos;
}

// A system that is not Lambert is a normal answer, S_OK with VARIANT_FALSE, so callers must look
// at the flag. The flag turns true after the spheroid's axes have been read; a Lambert system
// without a spheroid ends in E_POINTER with the parallels already written.
HRESULT CWMMIsolineGPFunction::ReadLambertParameters(ISpatialReference* sr, VARIANT_BOOL* lambert) {
  *lambert = VARIANT_FALSE;
  if (!sr) return S_OK;
  ComPtr<IProjectedCoordinateSystem> pcs = ComPtr<ISpatialReference>(sr).as<IProjectedCoordinateSystem>();
  if (!pcs || !IsLambertCoordinateSystem(pcs.get())) return S_OK;
  pcs->get_StandardParallel1(&parallel1_);
  pcs->get_StandardParallel2(&parallel2_);
  ComPtr<IGeographicCoordinateSystem> gcs;
  pcs->get_GeographicCoordinateSystem(gcs.put());
  ComPtr<IDatum> datum;
  if (gcs) gcs->get_Datum(datum.put());
  ComPtr<ISpheroid> spheroid;
  if (datum) datum->get_Spheroid(spheroid.put());
  if (!spheroid) return E_POINTER;
  spheroid->get_SemiMajorAxis(&semi_major_);
  spheroid->get_SemiMinorAxis(&semi_minor_);
  *lambert = VARIANT_TRUE;
  return S_OK;
}

HRESULT CWMMIsolineGPFunction::validate(IArray* values, bool update, IGPEnvironmentManager* env, IGPMessages** out) {
  ComPtr<IArray> definitions;
  check(get_ParameterInfo(definitions.put()));
  // Basic validation marks the values it has seen as validated, so the
  // rules below read the flags as the caller handed them in.
  const Flags extent_flags = flags_of(values, u"in_extent");
  const Flags cell_flags = flags_of(values, u"cell_size");
  const Flags out_flags = flags_of(values, u"out_features");
  const Flags date_flags = flags_of(values, u"date");
  const Flags field_flags = flags_of(values, u"magnetic_field");

  ComPtr<IGPMessages> messages;
  check(utilities_->InternalValidate(definitions.get(), values, update ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_TRUE,
                                     env, messages.put()));
  if (!messages) return E_POINTER;
  LONG count = 0;
  check(values->get_Count(&count));
  // AddError appends, so this message lands behind those of the twelve parameters and the fixed
  // indexes used below keep their meaning.
  if (count > 12) messages->AddError(kParameterCountErrorCode, Bstr(kTooManyParameters));
  // detach gives the caller the reference and leaves messages empty, so a path through validate
  // must end with this call.
  const auto hand_out = [&] {
    *out = messages.detach();
    return S_OK;
  };

  // The extent rules need a dataset that basic validation found.
  bool extent_usable = false;
  ComPtr<IGPValue> extent_value;
  if (extent_flags.parameter) {
    check(utilities_->UnpackGPValue(extent_flags.parameter.get(), extent_value.put()));
    ComPtr<IGPMessage> first;
    VARIANT_BOOL error = VARIANT_FALSE;
    // Basic validation's message for in_extent sits at that parameter's index; an error there
    // switches off the extent and cell size rules below.
    if (SUCCEEDED(messages->GetMessage(kIndexInExtent, first.put())) && first) first->IsError(&error);
    extent_usable = !is_empty(extent_value.get()) && !error;
  }

  if (extent_usable && extent_flags.altered) {
    // Must come before the comparison and the projection further down, as both read output_sr_.
    // Without an output system the whole validation fails here with the reported error, not with a
    // message.
    check(ResolveOutputSpatialReference(values, env));
    ComPtr<ISpatialReference> input_sr;
    check(GetDatasetSpatialReference(u"in_extent", values, input_sr.put()));
    // The geographic systems under the two references are compared, so a UTM 33N input and a
    // geographic WGS 1984 output agree, while an output in British National Grid, on another
    // datum, is refused.
    if (!AreCoordinateSystemsEqual(geographic_of(input_sr.get()).get(), geographic_of(output_sr_.get()).get())) {
      replace_message(messages.get(), kIndexInExtent, halvexGPMessageTypeError, kMessageErrorCode, kGcsDiffers);
      return hand_out();
    }
    if (update) {
      ComPtr<IGPParameter> altitude;
      check(GPParameter_GetByName(values, Bstr(u"altitude"), altitude.put()));
      if (auto edit = altitude.as<IGPParameterEdit>())
        edit->put_Enabled(is_raster_value(extent_value.get()) ? VARIANT_FALSE : VARIANT_TRUE);
      if (out_flags.parameter) {
        ComPtr<IGPValue> current;
        check(utilities_->UnpackGPValue(out_flags.parameter.get(), current.put()));
        // A name the user chose is kept; only an empty output gets one.
        if (is_empty(current.get()))
          if (ComPtr<IGPValue> named = default_output(extent_value.get())) pack(out_flags.parameter.get(), named.get());
      }
    }
  }

  if (extent_usable) {
    ComPtr<IEnvelope> extent = extent_of(extent_value.get());
    if (extent) {
      ComPtr<ISpatialReference> extent_sr;
      extent->get_SpatialReference(extent_sr.put());
      // Projected before it is measured, so that width, height and cell size share the output
      // system's units.
      if (output_sr_ && extent_sr) extent->Project(output_sr_.get());
      double w = 0, h = 0;
      extent->get_Width(&w);
      extent->get_Height(&h);
      const double s = std::min(w, h);
      double cell = 0;
      bool have_cell = false;
      if (!extent_flags.validated && cell_flags.parameter) {
        ComPtr<IGPValue> cell_value;
        check(utilities_->UnpackGPValue(cell_flags.parameter.get(), cell_value.put()));
        ComPtr<IGPDouble> number = cell_value.as<IGPDouble>();
        if (!number) return E_POINTER;
        if (!cell_flags.altered && update) {
          // A fiftieth of the shorter side: for 1000 x 400 the cell size is 400 / 50 = 8, a grid
          // of 125 x 50 points. An updating call makes it anew for an unvalidated extent as long
          // as the cell size is not altered.
          cell = s / 50;
          check(number->put_Value(cell));
          pack(cell_flags.parameter.get(), cell_value.get());
          have_cell = true;
        } else if (!cell_flags.validated) {
          have_cell = number->get_Value(&cell) == S_OK;
          // Fewer than 25 cells along the shorter side draw a warning: 400 / 20 = 20 warns, 400 /
          // 16 = 25 does not. Testing cell > 0 first keeps zero out of the division.
          if (have_cell && cell > 0 && s / cell < 25)
            replace_message(messages.get(), kIndexCellSize, halvexGPMessageTypeWarning, 0, kCoarseRaster);
        }
      } else if (cell_flags.parameter) {
        ComPtr<IGPValue> cell_value;
        check(utilities_->UnpackGPValue(cell_flags.parameter.get(), cell_value.put()));
        if (auto number = cell_value.as<IGPDouble>()) have_cell = number->get_Value(&cell) == S_OK;
      }
      if (have_cell && cell > 0) {
        // Comes after the coarse raster warning, so a refusal takes its place at the same index.
        // Both can apply to a long strip: 200,000 x 10 at cell size 1 has 10 cells on its short
        // side, yet 2,000,000 points.
        const std::u16string refused = grid_refusal(w, h, cell);
        if (!refused.empty())
          replace_message(messages.get(), kIndexCellSize, halvexGPMessageTypeError, kMessageErrorCode, refused.c_str());
      }
    }
  }

  if (out_flags.parameter && update) {
    ComPtr<IGPValue> value;
    check(utilities_->UnpackGPValue(out_flags.parameter.get(), value.put()));
    const bool empty = is_empty(value.get());
    // Two cases are copied: a name newly given by the user, and one that is present without being
    // altered, such as the default packed above. The value was unpacked again for this block, so
    // that default is seen within the same call.
    if ((out_flags.altered && !out_flags.validated) || (!out_flags.altered && !empty)) {
      ComPtr<IGPParameter> derived;
      check(GPParameter_GetByName(values, Bstr(u"derived_features"), derived.put()));
      if (derived) {
        ComPtr<IGPValue> copy = copy_of(value.get());
        if (!copy) return E_POINTER;
        pack(derived.get(), copy.get());
      }
    }
  }

  if (date_flags.parameter && date_flags.altered) {
    ComPtr<IGPValue> value;
    check(utilities_->UnpackGPValue(date_flags.parameter.get(), value.put()));
    ComPtr<IGPDate> date = value.as<IGPDate>();
    DATE when = 0;
    if (!date || date->get_Value(&when) != S_OK) return E_POINTER;
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(when, &st)) return E_FAIL;
    date_text_ =
        orvane::com::to_u16(std::to_string(st.wMonth) + "/" + std::to_string(st.wDay) + "/" + std::to_string(st.wYear));
    double year = 0;
    CDRAVUtils::GetDecimalDate(Bstr(date_text_), &year);
    check(model_->GetYearRange(&first_year_, &last_year_));
    // Both ends belong to the range. The error returns at once, so the grid variation and contour
    // level rules stay unchecked until the date is right.
    if (year < first_year_ || year > last_year_) {
      replace_message(messages.get(), kIndexDate, halvexGPMessageTypeError, kMessageErrorCode, kDateOutOfRange);
      return hand_out();
    }
  }

  if (field_flags.parameter && field_flags.altered) {
    ComPtr<IGPValue> value;
    check(utilities_->UnpackGPValue(field_flags.parameter.get(), value.put()));
    if (text_of(value.get()) == kGridVariation) {
      // The extent rules may have been skipped, as with an empty input, so the output system is
      // looked up here again.
      check(ResolveOutputSpatialReference(values, env));
      VARIANT_BOOL lambert = VARIANT_FALSE;
      check(ReadLambertParameters(output_sr_.get(), &lambert));
      if (!lambert) {
        replace_message(messages.get(), kIndexMagneticField, halvexGPMessageTypeError, kMessageErrorCode, kNotLambert);
        return hand_out();
      }
    }
  }

  if (is_empty(value_of(values, u"isoline_interval").get()) && is_empty(value_of(values, u"isoline_values").get()))
    replace_message(messages.get(), kIndexBaseValue, halvexGPMessageTypeError, kMessageErrorCode, kNoLevels);
  return hand_out();
}

// The default output beside the input: <workspace>/MagneticIsolines.
ComPtr<IGPValue> CWMMIsolineGPFunction::default_output(IGPValue* extent) {
  // An input work.mdb/block gives work.mdb/MagneticIsolines, because the parent's extension marks
  // a geodatabase; a.shp in a plain folder gives MagneticIsolines.shp beside it. An input without
  // a folder part gives null, and validate then leaves the output empty.
  const fs::path input(orvane::com::to_utf8(text_of(extent)));
  const fs::path folder = input.parent_path();
  if (folder.empty()) return nullptr;
  const bool geodatabase = folder.extension() == ".mdb" || folder.extension() == ".gdb";
  const std::string name = orvane::com::to_utf8(string_of(kToolNameId)) + (geodatabase ? "" : ".shp");
  ComPtr<IGPDataType> type = make<IGPDataType>(CLSID_GPFeatureLayerType);
  ComPtr<IGPValue> value;
  if (FAILED(type->CreateValue(Bstr((folder / name).string()), value.put()))) return nullptr;
  return value;
}

ComPtr<IGPValue> CWMMIsolineGPFunction::copy_of(IGPValue* value) {
  if (!value) return nullptr;
  ComPtr<IGPDataType> type;
  if (FAILED(value->get_DataType(type.put())) || !type) return nullptr;
  ComPtr<IGPValue> copy;
  Bstr text;
  value->GetAsText(text.put());
  if (FAILED(type->CreateValue(text, copy.put()))) return nullptr;
  return copy;
}

// "" when a grid over w x h at this cell size is within the limit, else
// the message that refuses it.
std::u16string CWMMIsolineGPFunction::grid_refusal(double w, double h, double cell) {
  // The small subtraction keeps a quotient that rounding left just above a whole number from
  // adding a column or row. A side of length zero still counts as one.
  const double cols = std::max(1.0, std::ceil(w / cell - 1e-9)), rows = std::max(1.0, std::ceil(h / cell - 1e-9));
  if (cols * rows <= static_cast<double>(kMaxIsolineGridPoints)) return {};
  // The smallest cell size whose grid fits, rounded up to 3 digits.
  double fit = std::sqrt(w * h / static_cast<double>(kMaxIsolineGridPoints));
  // The square root takes no account of rounding up to whole columns and rows, so it can come out
  // slightly small. For 1000 x 400 and a limit of 1,000,000 it is 0.6325, giving 1582 x 633 =
  // 1,001,406 points; one step of 0.1 percent makes it 0.6331 and 1580 x 632 = 998,560, which
  // fits.
  while (std::max(1.0, std::ceil(w / fit)) * std::max(1.0, std::ceil(h / fit)) >
         static_cast<double>(kMaxIsolineGridPoints))
    fit *= 1.001;
  char size[32];
  std::snprintf(size, sizeof size, "%.3g", fit * 1.0005);
  return orvane::com::to_u16("The grid of " + grouped(cols) + " x " + grouped(rows) + " = " + grouped(cols * rows) +
                             " points exceeds the limit of " + grouped(static_cast<double>(kMaxIsolineGridPoints)) +
                             " points: choose a cell size of at least " + size);
}

}  // namespace drav::measure::isolines
