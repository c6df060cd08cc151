// The layer library's annotation helpers: which label class labels a
// feature, and the label text a label class gives it.
#pragma once

#include "platform/label.h"
#include "platform/wistane.h"

struct WISTANE_API AnnotationHelper {
    // The where clause trimmed of spaces, without a leading WHERE (in any
    // case, followed by a space or the end).
    static String FindCleanQuery(const WCHAR* clause);
    // Whether the feature belongs to the label class: an empty where clause
    // takes every feature; a clause that does not read (SqlQuery not valid)
    // or cannot be evaluated on the feature (a column it lacks) takes none.
    // A null label class or feature: false.
    static bool FeatureInWhereClause(IAnnotateLayerProperties* labelClass, IFeature* feature);
    // The label class for a feature that an old one labelled: the old id
    // when its label class takes the feature, else the first in the
    // collection's order that does, else none (-1). *found tells whether
    // one applies. E_POINTER for null outs; no collection (or one without
    // IAnnotateLayerPropertiesCollection2): S_OK, none.
    static HRESULT FindAnnotationClass(LONG oldClassId, IAnnotateLayerPropertiesCollection* labelClasses,
                                       IFeature* source, bool* found, LONG* newClassId);
    // The label class's expression evaluated on the source by its parser
    // (a plain one without): S_OK and the text; S_FALSE and null when the
    // source lacks a field the expression names (or it cannot be
    // evaluated). E_POINTER for a null label class, source or out. The
    // overposter properties are not used.
    static HRESULT FindNewLabel(IOverposterProperties* overposter, IFeature* source,
                                ILabelEngineLayerProperties* labelClass, BSTR* text);
};
