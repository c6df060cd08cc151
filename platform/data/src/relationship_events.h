// What rows of the data-access stand-in ask of the relationship classes
// (bodies in relationships.cpp).
#pragma once

#include "internal.h"

namespace ksys {

// The events of a row of owner just stored (created: it was new); see
// platform/data_relationships.h. Their answers are not the store's.
void KdataRelationshipsAfterStore(TableBase* owner, IUnknown* row, bool created);

// IRelationshipClassLink of a row: the subtype field takes the code
// (S_FALSE, nothing written, for a table without subtype field); each null
// field other than the object-id and shape fields takes the default of the
// row's subtype, else the field's own default (none: left null).
HRESULT KdataPutSubtypeCode(TableBase* owner, IUnknown* row, LONG code);
HRESULT KdataInitDefaultValues(TableBase* owner, IUnknown* row);

// A relationship class made by a workspace (IRelationshipClassContainer).
HRESULT KdataCreateRelationshipClass(BSTR name, IObjectClass* origin, IObjectClass* destination,
                                     VARIANT_BOOL linkFlag, BSTR originPrimaryKey, BSTR destinationForeignKey,
                                     IRelationshipClass** created);

}  // namespace ksys
