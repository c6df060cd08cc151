// What the data-access sources share: the stored values of a row, the
// C++ side of a table (its rows, fields and relationship classes) and the
// row objects handed out over stored values.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data.h"
#include "platform/data_workspace.h"
#include "value_object.h"

namespace ksys {

// The values of one row, shared by the table (once stored) and every row
// object handed out for it.
struct RowData {
    LONG oid = -1;
    std::vector<Variant> values;
    bool stored = false;
};

// The stored rows of a table by object id, and the next id to give. A
// workspace class shares its store between the class objects opened on it.
struct RowStore {
    std::map<LONG, std::shared_ptr<RowData>> rows;
    LONG nextOid = 1;
};

// What a feature workspace shares with the classes it opened: its release
// and its test hooks.
struct WorkspaceState {
    LONG major = 10, minor = 1;  // -1, -1: the workspace answers no release
    LONG releaseReads = 0;
    bool failPropertyStore = false;
    bool failFeatureCreation = false;
    // The set edits' log and hooks (IFeatureEditSetup).
    std::vector<std::string> editLog;
    std::map<std::string, HRESULT> failures;  // by call name
    SHORT checkFlag = 0;
    double snapDx = 0, snapDy = 0;

    // Logs a call; answers the failure set up for it (S_OK: none).
    HRESULT Call(const char* name, const std::string& arguments) {
        editLog.push_back(std::string(name) + " " + arguments);
        auto it = failures.find(name);
        return it == failures.end() ? S_OK : it->second;
    }
};

// A class as a feature workspace stores it.
struct ClassDefinition {
    String name;
    ComPtr<IFields> fields;
    ComPtr<ISpatialReference> reference;
    CLSID extension = GUID_NULL;  // none: no extension
    CLSID feature = GUID_NULL;    // none: plain features
    std::vector<BYTE> properties;  // the saved property set
    bool hasProperties = false;
    bool exempt = false;
    std::shared_ptr<RowStore> store = std::make_shared<RowStore>();
    std::shared_ptr<WorkspaceState> workspace;
};

// The C++ side of this library's tables, reached from a table's interfaces
// through TableOf.
class TableBase {
public:
    virtual ComPtr<IFields> FieldList() = 0;
    virtual LONG FieldCount() = 0;
    virtual LONG OIDFieldIndex() = 0;
    virtual LONG ShapeFieldIndex() = 0;  // -1 for a plain table
    virtual LONG SubtypeFieldIndex() = 0;
    virtual HRESULT StoreRow(const std::shared_ptr<RowData>& row) = 0;
    virtual void DeleteRow(LONG oid) = 0;
    // The stored rows, in object-id order.
    virtual std::vector<std::shared_ptr<RowData>> Rows() = 0;
    // A row object over stored values (a feature for a feature class).
    virtual HRESULT RowObject(const std::shared_ptr<RowData>& data, IRow** row) = 0;
    // Relationship classes list and unlist themselves here.
    virtual void Enlist(IRelationshipClass* relationship, keloRelRole role) = 0;
    virtual void Unlist(IRelationshipClass* relationship) = 0;
    // The type of a field (keloFieldTypeSmallInteger for an index out of
    // range).
    virtual keloFieldType FieldType(LONG index) = 0;
    // The row a feature object is being bound to (see NewFeatureObject),
    // else the stored row of that id; null when there is none.
    virtual std::shared_ptr<RowData> RowToBind(LONG oid) = 0;
    // Names the row that the feature object made next is bound to (null:
    // none).
    virtual void Stage(std::shared_ptr<RowData> data) = 0;
    // The class's extension (null: none).
    virtual ComPtr<IUnknown> Extension() = 0;
    // Whether the table keeps values as a database does (a class of a
    // workspace): converted to the field types, blobs as bytes. Other
    // tables keep what they are given.
    virtual bool Typed() = 0;
    // The workspace of a class of a workspace (null otherwise), whether
    // its features are custom features (made of a class of their own), and
    // its name.
    virtual WorkspaceState* Workspace() = 0;
    virtual bool CustomFeatures() = 0;
    virtual String Name() = 0;

protected:
    virtual ~TableBase() = default;
};

// The table of this library behind p, borrowed for as long as the caller
// holds p; null for a null p or a foreign object.
inline TableBase* TableOf(IUnknown* p) {
    void* root = nullptr;
    if (!p || FAILED(p->QueryInterface(IID_KsysObjectRoot, &root)) || !root) return nullptr;
    ObjectRoot* r = static_cast<ObjectRoot*>(root);
    TableBase* t = dynamic_cast<TableBase*>(r);
    r->RootUnknown()->Release();
    return t;
}

// A new row object over data, belonging to table (held by reference). A
// feature is made of the class featureClass (GUID_NULL: CLSID_Feature) and
// bound to data through IFeatureSetup.
HRESULT NewRowObject(TableBase* owner, ITable* table, const std::shared_ptr<RowData>& data, bool feature,
                     IRow** row, REFCLSID featureClass = GUID_NULL);

// Opens a stored class: a new class object over def, whose extension is
// created and given Init. workspace: the workspace object (held by the
// class for IDataset).
HRESULT KdataOpenClass(const std::shared_ptr<ClassDefinition>& def, IUnknown* workspace, IFeatureClass** opened);
// Lets a class of a workspace go of its extension after Shutdown.
HRESULT KdataCloseClass(IUnknown* featureClass);
// The definition behind a class object of a workspace (null otherwise).
std::shared_ptr<ClassDefinition> KdataDefinitionOf(IUnknown* featureClass);

// A property set saved to bytes, or loaded from them (null for none).
HRESULT KdataSaveProperties(IPropertySet* properties, std::vector<BYTE>* bytes);
HRESULT KdataLoadProperties(const std::vector<BYTE>& bytes, IPropertySet** properties);

// ITable::Select of a table of this library (see platform/data_selection.h).
HRESULT KdataSelect(TableBase* owner, ITable* table, IQueryFilter* filter, LONG option, ISelectionSet** set);

// How the edit log names a row ("Class:oid"; "?" for an object that is no
// row of this library) and the members of a set ("{a b}"; the set's cursor
// is reset).
std::string KdataRowName(IUnknown* row);
std::string KdataSetText(ISet* set);
// Logs a call on the workspace of owner and answers its hook (S_OK without
// a workspace: nothing logged).
HRESULT KdataEditCall(TableBase* owner, const char* name, const std::string& arguments);
// The edit log's texts of a number (as %g), a point "(x,y)", a move vector
// "(dx,dy)" and a geometry (its envelope's lower corner "(x,y)"); "(?)" for
// what cannot be read.
std::string KdataNumber(double v);
std::string KdataPointText(IPoint* point);
std::string KdataVectorText(IUnknown* vector);
std::string KdataGeometryText(IGeometry* geometry);

// The text of a value (false when it cannot be converted).
bool KdataValueText(const VARIANT& value, String* text);

}  // namespace ksys
