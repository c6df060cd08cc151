// The feature database of the data-access stand-in: a workspace that keeps
// feature classes with their rows as stored values, opens them again as new
// class objects, loads each class's extension and tells it of edits, and
// writes and reads a class's features as custom-feature records.
//
// FeatureWorkspace (CLSID_FeatureWorkspace):
//   - IFeatureWorkspace::CreateFeatureClass stores a class (its name, fields,
//     spatial reference, extension class, extension properties and the class
//     of its feature objects) and opens it. The name must be new (E_FAIL).
//     The extension properties are stored as the bytes the property set
//     saves (IPersistStream), null as none.
//   - OpenFeatureClass makes a new class object over what was stored: the
//     same rows, the extension created anew by its class identifier and
//     given IClassExtension::Init with a class helper (its first operation
//     hands out the class) and a property set loaded from the stored bytes
//     (null when none are stored). A failing Init fails the open with its
//     code, and the class is not handed out. An unknown name: E_FAIL.
//   - CloseFeatureClass calls the extension's IClassExtension::Shutdown and
//     lets the class object go of it; a class released without being closed
//     shuts its extension down then.
//   - ExportCustomFeatures (class, stream): the extension's
//     IPersistCustomFeaturesExtension::WriteHeader, then SaveFeature for each
//     stored feature in object-id order. ImportCustomFeatures: ReadHeader
//     (a header that is not the extension's: E_FAIL), then, until the
//     stream's end, a new feature per record (LoadFeature), each stored. The
//     first failure ends either with its code; features stored before it
//     stay.
//   - IWorkspaceRelease (slots 5 and 6: major and minor release) is answered
//     unless the workspace is set up without a release
//     (IFeatureWorkspaceSetup::put_Release with -1, -1); a new workspace has
//     release 10.1. get_ReleaseReads counts the reads of either slot.
//   - IFeatureWorkspaceSetup's hooks make the extension-property store fail
//     (IClassPropertiesEdit::StoreExtensionProperties: E_FAIL, nothing
//     stored) and feature creation fail (CreateFeature: E_OUTOFMEMORY).
//
// A class of the workspace answers, besides the table interfaces of
// platform/data_tables.h, IDataset::get_Workspace (the workspace, held),
// IClassSpatialReference, IClassPropertiesEdit (slot 12 stores the set's
// bytes in the workspace; the next open reads them) and, when set up so
// through IFeatureClassSetup, IReleaseCheckExempt. IClass::get_Extension
// hands out the extension, get_ExtensionProperties a set loaded from the
// stored bytes.
//
// Features (CLSID_Feature, aggregatable): a class makes its feature objects
// from the class identifier it was created with (none: CLSID_Feature
// itself). A custom feature aggregates a Feature as its inner object; the
// class binds it through IFeatureSetup, which the custom feature's query
// reaches by falling through to the inner object. A feature works on its
// own copy of the values: put_Value changes the copy (converted to the
// field's type: E_INVALIDARG for an index out of range, DISP_E_TYPEMISMATCH
// when the value does not convert, E_FAIL for the object-id field) and
// Store commits it. IRowBuffer::put_Value marks the field as changed
// (IFieldsInfo) when the value differs from the one the row was fetched or
// last stored with (Tessum's TsVariantEqual); IRowValues::put_Value writes
// the same way without marking. Store, in this order: the controlling
// object's IRowEvents (OnNew for a row never stored, else OnChanged), then
// the class extension's IObjectClassEvents (OnCreate or OnChange) given the
// controlling object; the first failure is answered and nothing is
// committed; on success the copy (with what the events wrote) becomes the
// stored row and no field counts as changed any more. A blob field (type
// keloFieldTypeBlob) holds a stream (VT_UNKNOWN answering IStream) or null:
// it is stored as the stream's bytes, and a fetched row hands out a new
// MemoryBlobStream over them. A blob value that is not a stream is refused
// (DISP_E_TYPEMISMATCH).
#pragma once

#include "platform/data_tables.h"
#include "platform/objects.h"

struct IClassHelper;
struct IFeatureClass;
struct IStream;
// Display-side types (kdisplay), named here by pointer only.
struct IDisplay;
struct ISymbol;

KCOM_DEFINE_GUID(CLSID_FeatureWorkspace, "{F2FBF333-C09E-4A7A-84D8-403BC07A44A6}");
KCOM_DEFINE_GUID(CLSID_Feature, "{52353152-891A-11D0-BEC6-00805F7C4268}");

// ---------------------------------------------------------------- workspace
KCOM_INTERFACE_IID(IFeatureWorkspace, "{F44FEE4E-CC3B-4284-B288-DCEFEA2F3654}");
struct IFeatureWorkspace : IUnknown {
    // extension / feature: class identifiers (null: no extension, plain
    // features); properties: null allowed.
    STDMETHOD(CreateFeatureClass)(BSTR name, IFields* fields, ISpatialReference* reference, const GUID* extension,
                                  IPropertySet* properties, const GUID* feature, IFeatureClass** created) = 0;  // 3
    STDMETHOD(OpenFeatureClass)(BSTR name, IFeatureClass** opened) = 0;                     // 4
    STDMETHOD(CloseFeatureClass)(IFeatureClass* featureClass) = 0;                          // 5
    STDMETHOD(ExportCustomFeatures)(IFeatureClass* featureClass, IStream* stream) = 0;      // 6
    STDMETHOD(ImportCustomFeatures)(IFeatureClass* featureClass, IStream* stream) = 0;      // 7
};

KCOM_INTERFACE_IID(IFeatureWorkspaceSetup, "{3FD57CB5-0FA4-462E-9186-8AD1BEC240E7}");
struct IFeatureWorkspaceSetup : IUnknown {
    STDMETHOD(put_Release)(LONG major, LONG minor) = 0;            // 3: -1, -1: no IWorkspaceRelease
    STDMETHOD(get_ReleaseReads)(LONG* reads) = 0;                  // 4
    STDMETHOD(put_FailPropertyStore)(VARIANT_BOOL fail) = 0;       // 5
    STDMETHOD(put_FailFeatureCreation)(VARIANT_BOOL fail) = 0;     // 6
};

// The release of the database a workspace belongs to.
KCOM_INTERFACE_IID(IWorkspaceRelease, "{FE8F2FEC-85AE-11D4-A0CA-00C04F6BDD84}");
struct IWorkspaceRelease : IUnknown {
    KELO_RESERVED_SLOT(3);
    KELO_RESERVED_SLOT(4);
    STDMETHOD(get_MajorVersion)(LONG* major) = 0;  // 5
    STDMETHOD(get_MinorVersion)(LONG* minor) = 0;  // 6
};

// ---------------------------------------------------------------- classes
// The spatial reference of a class (held by reference; null: none).
KCOM_INTERFACE_IID(IClassSpatialReference, "{34C20004-4D3C-11D0-92D8-00805F7C28B0}");
struct IClassSpatialReference : IUnknown {
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;  // 3
};

// Storing a class's extension properties.
KCOM_INTERFACE_IID(IClassPropertiesEdit, "{62F1F470-E991-11D3-80D3-00C04F601565}");
struct IClassPropertiesEdit : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11);
    STDMETHOD(StoreExtensionProperties)(IPropertySet* properties) = 0;  // 12
};

// A class whose edits need no release check (a marker).
KCOM_INTERFACE_IID(IReleaseCheckExempt, "{B799FAA5-315C-4E24-A76F-4554BA4B1DB1}");
struct IReleaseCheckExempt : IUnknown {};

// Setting up a class of the workspace.
KCOM_INTERFACE_IID(IFeatureClassSetup, "{531F58E3-EAB7-4014-9DA5-D6FBC571E6E5}");
struct IFeatureClassSetup : IUnknown {
    STDMETHOD(put_ReleaseCheckExempt)(VARIANT_BOOL exempt) = 0;  // 3: kept in the workspace
};

// What a class extension is given to reach its class.
KCOM_INTERFACE_IID(IClassHelper, "{0B88787B-5858-4BB8-A171-11F4B5D033FD}");
struct IClassHelper : IUnknown {
    STDMETHOD(get_Class)(IClass** objectClass) = 0;  // 3
};

// ---------------------------------------------------------------- extensions
// What the database calls on a class extension.
KCOM_INTERFACE_IID(IClassExtension, "{1C014E3D-A1E1-11D3-9F97-00C04F6BDF0C}");
struct IClassExtension : IUnknown {
    STDMETHOD(Init)(IClassHelper* helper, IPropertySet* properties) = 0;  // 3
    STDMETHOD(Shutdown)() = 0;                                            // 4
};
KCOM_INTERFACE_IID(IObjectClassExtension, "{01B7E2D1-E2EE-11D2-8A56-000000000000}");
struct IObjectClassExtension : IUnknown {};
KCOM_INTERFACE_IID(IFeatureClassExtension, "{0432CCA2-4E79-11D2-88E5-0000F877762D}");
struct IFeatureClassExtension : IUnknown {};

// Edits of a class's objects, told to its extension before they commit:
// IObjectClassEvents, declared in platform/objects.h (the system library's
// inspectors answer it too).

// A new object of a related class.
KCOM_INTERFACE_IID(IRelatedObjectClassEvents, "{22B00699-8895-11D2-8A0D-006097AFF44E}");
struct IRelatedObjectClassEvents : IUnknown {
    STDMETHOD(RelatedObjectCreated)(IRelationshipClass* relationship, IObject* created) = 0;  // 3
};

// Whether related objects are to hear of a change of a source object.
KCOM_INTERFACE_IID(IConfirmSendRelatedObjectEvents, "{4A72E282-52BF-11D4-80DD-00C04F601565}");
struct IConfirmSendRelatedObjectEvents : IUnknown {
    STDMETHOD(ConfirmSendRelatedObjectChanged)(IRelationshipClass* relationship, IObject* changed,
                                               VARIANT_BOOL* send) = 0;  // 3
    STDMETHOD(ConfirmSendMoved)(IRelationshipClass* relationship, ISet* moved, IUnknown* vector,
                                VARIANT_BOOL* send) = 0;  // 4
    STDMETHOD(ConfirmSendMovedSet)(IRelationshipClass* relationship, ISet* moved, IUnknown* vector,
                                   VARIANT_BOOL* send) = 0;  // 5
    STDMETHOD(ConfirmSendRotated)(IRelationshipClass* relationship, ISet* rotated, IPoint* origin, double angle,
                                  VARIANT_BOOL* send) = 0;  // 6
    STDMETHOD(ConfirmSendRotatedSet)(IRelationshipClass* relationship, ISet* rotated, IPoint* origin, double angle,
                                     VARIANT_BOOL* send) = 0;  // 7
};

// Whether a class may be edited in another spatial reference and draws its
// features itself.
KCOM_INTERFACE_IID(IFeatureClassEdit, "{A5D5E364-FEA9-11D3-A052-00C04F6BDD84}");
struct IFeatureClassEdit : IUnknown {
    STDMETHOD(get_CanEditWithProjection)(VARIANT_BOOL* can) = 0;  // 3
    STDMETHOD(get_HasCustomDraw)(VARIANT_BOOL* has) = 0;          // 4
    KELO_RESERVED_SLOT(5);
};

// The records in which an extension stores its class's features outside
// their rows.
KCOM_INTERFACE_IID(IPersistCustomFeaturesExtension, "{600811E1-2C1D-11D4-8303-0080C7E20671}");
struct IPersistCustomFeaturesExtension : IUnknown {
    STDMETHOD(WriteHeader)(IStream* stream) = 0;                       // 3
    STDMETHOD(ReadHeader)(IStream* stream, VARIANT_BOOL* ours) = 0;    // 4
    STDMETHOD(SaveFeature)(IStream* stream, IFeature* feature) = 0;    // 5
    STDMETHOD(LoadFeature)(IStream* stream, IFeature* feature) = 0;    // 6
};

// ---------------------------------------------------------------- features
// Whether a field's value changed since the row was fetched or stored.
KCOM_INTERFACE_IID(IFieldsInfo, "{022F7462-69FA-11D3-9FD0-00C04F6BDD84}");
struct IFieldsInfo : IUnknown {
    STDMETHOD(get_ValueChanged)(LONG index, VARIANT_BOOL* changed) = 0;  // 3: E_INVALIDARG out of range
};

// What a row hears of its own edits (the stand-in's feature does nothing:
// S_OK).
KCOM_INTERFACE_IID(IRowEvents, "{8C387320-12C6-11D2-AAD1-00C04FA37B81}");
struct IRowEvents : IUnknown {
    STDMETHOD(OnNew)() = 0;         // 3
    STDMETHOD(OnChanged)() = 0;     // 4
    STDMETHOD(OnDelete)() = 0;      // 5
    STDMETHOD(OnInitialize)() = 0;  // 6
    STDMETHOD(OnValidate)() = 0;    // 7
};

// A feature's values and shape (the same operations as IFeature's 3, 4, 5,
// 13 and 14).
KCOM_INTERFACE_IID(IFeatureBuffer, "{956A4E53-2482-11D1-89D8-006097AFF44E}");
struct IFeatureBuffer : IUnknown {
    STDMETHOD(get_Value)(LONG index, VARIANT* value) = 0;  // 3
    STDMETHOD(put_Value)(LONG index, VARIANT value) = 0;   // 4
    STDMETHOD(get_Fields)(IFields** fields) = 0;           // 5
    STDMETHOD(get_Shape)(IGeometry** shape) = 0;           // 6
    STDMETHOD(putref_Shape)(IGeometry* shape) = 0;         // 7
};

// Edits of sets of rows (what the database's feature does: see "set edits"
// below).
KCOM_INTERFACE_IID(IRowEdit, "{33848E00-983B-11D1-8463-0000F875B9C6}");
struct IRowEdit : IUnknown {
    KELO_RESERVED_SLOT(3);
    KELO_RESERVED_SLOT(4);
    STDMETHOD(MoveSet)(ISet* set, IUnknown* vector) = 0;                  // 5
    STDMETHOD(RotateSet)(ISet* set, IPoint* origin, double angle) = 0;    // 6
    KELO_RESERVED_SLOT(7);
    KELO_RESERVED_SLOT(8);
};
KCOM_INTERFACE_IID(IFeatureEdit, "{192ADA11-33F1-11D3-9F6A-00C04F6BDF0C}");
struct IFeatureEdit : IRowEdit {
    using KcomBase = IRowEdit;
};

// Changes of related objects (the stand-in's feature ignores them: S_OK).
KCOM_INTERFACE_IID(IRelatedObjectEvents, "{22B0069A-8895-11D2-8A0D-006097AFF44E}");
struct IRelatedObjectEvents : IUnknown {
    STDMETHOD(RelatedObjectChanged)(IRelationshipClass* relationship, IObject* changed) = 0;  // 3
    STDMETHOD(RelatedObjectSetMoved)(IRelationshipClass* relationship, ISet* moved, IUnknown* vector) = 0;  // 4
    STDMETHOD(RelatedObjectMoved)(IRelationshipClass* relationship, IObject* moved, IUnknown* vector) = 0;  // 5
    STDMETHOD(RelatedObjectSetRotated)(IRelationshipClass* relationship, ISet* rotated, IPoint* origin,
                                       double angle) = 0;  // 6
    STDMETHOD(RelatedObjectRotated)(IRelationshipClass* relationship, IObject* rotated, IPoint* origin,
                                    double angle) = 0;  // 7
};

// The area of a display a feature asks to be drawn again (the display
// stand-in's InvalidArea, platform/invalid_area.h): the display it is for
// (by reference, null allowed) and the geometries added to it.
KCOM_INTERFACE_IID(IInvalidArea, "{92612AD7-30C2-47FA-BB1B-D399BECE6BBA}");
struct IInvalidArea : IUnknown {
    STDMETHOD(get_Display)(IDisplay** display) = 0;     // 3
    STDMETHOD(putref_Display)(IDisplay* display) = 0;   // 4
    STDMETHOD(Add)(IGeometry* geometry) = 0;            // 5: a copy is kept; null: E_POINTER
};

// Drawing a feature. The stand-in's feature draws its shape on the display
// with the symbol given (IDisplay::SetSymbol, null allowed, then DrawPolygon
// for an area, a polygon, ring or envelope; DrawPoint for a point or
// multipoint; DrawPolyline for anything else) whatever the phase, the flag
// and the last two arguments; the first failure is answered. A null display:
// E_POINTER; no shape: S_OK, nothing drawn. It keeps the invalid area it is
// given, by reference, and hands it out.
KCOM_INTERFACE_IID(IFeatureDraw, "{B0E8D294-3A9C-11D1-9AA1-080009EC734B}");
struct IFeatureDraw : IUnknown {
    STDMETHOD(Draw)(LONG phase, IDisplay* display, ISymbol* symbol, VARIANT_BOOL symbolInstalled,
                    IGeometry* geometry, LONG style) = 0;       // 3
    STDMETHOD(put_InvalidArea)(IInvalidArea* area) = 0;         // 4
    STDMETHOD(get_InvalidArea)(IInvalidArea** area) = 0;        // 5
};

// The invalid area of the database's feature itself, for a custom feature
// that answers IFeatureDraw in its place without passing the area on (the
// custom feature's query falls through to it): slot 3 does what the
// feature's IFeatureDraw::put_InvalidArea does.
KCOM_INTERFACE_IID(IFeatureDrawSetup, "{8E7AE873-C18D-4D5E-8279-6CC69EBEA90A}");
struct IFeatureDrawSetup : IUnknown {
    STDMETHOD(putref_InnerInvalidArea)(IInvalidArea* area) = 0;  // 3
};

// Projecting a feature into a spatial reference (implemented by custom
// features).
KCOM_INTERFACE_IID(IFeatureProject, "{0AD74A92-B396-4819-AC73-BB6CCC5CA326}");
struct IFeatureProject : IUnknown {
    STDMETHOD(Project)(ISpatialReference* reference) = 0;  // 3
};

// ---------------------------------------------------------------- set edits
// What the database's feature does for the set-wise edits of the custom
// features it is aggregated by. Every call below is logged in the feature's
// workspace (IFeatureEditSetup) and can be made to fail there.
//
// IRowEdit::MoveSet / RotateSet of the database's feature (slots 5 and 6;
// null set, and for MoveSet null vector: E_POINTER): the members of each
// class of custom features other than the feature's own are handed, as one
// new set per class in the order first met, to the first such member's
// IFeatureEdit; every other member that is a feature has its shape moved
// (ITransform2D::MoveVector) or turned (ITransform2D::Rotate) and put back
// (marked as changed, not stored). The first failure is answered.
//
// IFeatureEditSupport (slots 4 and 11):
//   - 4: a geometry being written (a dimension's point) is given over as
//     snapping would: moved by the workspace's snap offset (none: kept).
//     Null: S_OK.
//   - 11: a set about to be edited is checked: the values of every member
//     that is a feature of this library are kept for a rollback and the
//     flag is -1 (an edit operation is open). Set up to fail, it answers the
//     failure with the flag set up (IFeatureEditSetup::put_CheckFlag) and
//     keeps nothing.
// ISetEditRollback slot 13: the members checked last get their kept values
// back (as they were when checked, change marks included); a member that is
// gone by then is passed over. Nothing kept: nothing to do.
// IFeatureSplitSet (the classes, slots 5 and 6): the features of a set
// split where a move or turn takes them over others (the stand-in only
// logs it).
// IFeatureProject of the database's feature: the shape projected into the
// spatial reference (marked as changed); null: E_POINTER.
// IShapeChangedInfo (features): whether the shape field's value changed,
// by the rule of IFieldsInfo.
KCOM_INTERFACE_IID(IFeatureEditSupport, "{C87BCA81-D848-11D2-8A52-000000000000}");
struct IFeatureEditSupport : IUnknown {
    KELO_RESERVED_SLOT(3);
    STDMETHOD(SnapGeometry)(IGeometry* geometry) = 0;  // 4
    KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6); KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8);
    KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    STDMETHOD(CheckSet)(ISet* set, SHORT* flag) = 0;   // 11
};
KCOM_INTERFACE_IID(ISetEditRollback, "{710D797E-3C47-11D2-992B-0000F80372B4}");
struct ISetEditRollback : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12);
    STDMETHOD(Rollback)() = 0;  // 13
};
KCOM_INTERFACE_IID(IFeatureSplitSet, "{D4C2BE91-C50C-11D1-8876-0000F877762D}");
struct IFeatureSplitSet : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4);
    STDMETHOD(SplitMoveSet)(ISet* set, IUnknown* vector) = 0;                // 5
    STDMETHOD(SplitRotateSet)(ISet* set, IPoint* origin, double angle) = 0;  // 6
};
KCOM_INTERFACE_IID(IShapeChangedInfo, "{022F7463-69FA-11D3-9FD0-00C04F6BDD84}");
struct IShapeChangedInfo : IUnknown {
    STDMETHOD(get_ShapeChanged)(VARIANT_BOOL* changed) = 0;  // 3
};

// The workspace's log of the calls above and its hooks (answered by the
// workspace). A log line is the call's name, the object it was made on
// ("Class:oid" for a feature, the class name for a class) and its
// arguments: a set as its members in order ("{Class:oid ...}", "?" for a
// member that is no row), a vector as "(dx,dy)", an origin and angle as
// "(x,y) angle", a geometry by its envelope's lower corner "(x,y)". The
// names: MoveSet, RotateSet, SnapGeometry, CheckSet, Rollback,
// SplitMoveSet, SplitRotateSet, Project.
KCOM_INTERFACE_IID(IFeatureEditSetup, "{5C0B7E0E-6B7A-4C39-9E6B-3F1A2D8C4B57}");
struct IFeatureEditSetup : IUnknown {
    STDMETHOD(put_Failure)(BSTR call, HRESULT result) = 0;  // 3: the named call answers result (S_OK: none)
    STDMETHOD(put_CheckFlag)(SHORT flag) = 0;              // 4: what a failing CheckSet gives (new: 0)
    STDMETHOD(put_SnapOffset)(double dx, double dy) = 0;   // 5: what SnapGeometry moves by (new: 0, 0)
    STDMETHOD(get_EditLog)(BSTR* log) = 0;                 // 6: the lines, each ending with "\n"
    STDMETHOD(ClearEditLog)() = 0;                         // 7
};

// Binding a feature object to its class: a new row under an object id the
// class gives, or a stored one (E_FAIL when the id is not stored). A class
// of this library only; bound once (E_UNEXPECTED after).
KCOM_INTERFACE_IID(IFeatureSetup, "{5EA1599B-4624-465F-8A11-75C2CB95DAD5}");
struct IFeatureSetup : IUnknown {
    STDMETHOD(Bind)(IFeatureClass* featureClass, LONG oid, VARIANT_BOOL isNew) = 0;  // 3
};
