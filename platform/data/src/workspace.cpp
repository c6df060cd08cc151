// The feature workspace: stored classes, opened as class objects with their
// extensions, and their custom-feature records (see
// platform/data_workspace.h).
#include "internal.h"
#include "workspace_links.h"

namespace ksys {

HRESULT KdataSaveProperties(IPropertySet* properties, std::vector<BYTE>* bytes) {
    // The set has to support IPersistStream, or there is no way to turn it into bytes.
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(properties);
    if (!persist) return E_NOINTERFACE;
    ComPtr<IObjectStream> stream;
    HRESULT hr = CreateMemoryStream(nullptr, &stream, TRUE);
    if (SUCCEEDED(hr)) hr = persist->Save(stream.get(), FALSE);
    const BYTE* data = nullptr;
    ULONG size = 0;
    if (SUCCEEDED(hr)) hr = stream->GetBuffer(&data, &size);
    if (FAILED(hr)) return hr;
    return GuardAlloc([&] {
        // The buffer belongs to the stream, which goes away on return, so the bytes are copied out
        // here. On an earlier failure the caller's vector is left untouched.
        bytes->assign(data, data + size);
        return S_OK;
    });
}

HRESULT KdataLoadProperties(const std::vector<BYTE>& bytes, IPropertySet** properties) {
    if (!properties) return E_POINTER;
    *properties = nullptr;
    ComPtr<IPropertySet> set;
    HRESULT hr = TsCreateInstance(CLSID_PropertySet, nullptr, CLSCTX_ALL, IID_IPropertySet, set.out());
    ComPtr<IPersistStream> persist = set.As<IPersistStream>();
    // Each later step runs only while hr is a success, so persist is not used when creation failed
    // or the interface is missing.
    if (SUCCEEDED(hr) && !persist) hr = E_NOINTERFACE;
    ComPtr<IObjectStream> stream;
    if (SUCCEEDED(hr)) hr = CreateMemoryStream(nullptr, &stream, TRUE);
    if (SUCCEEDED(hr) && !bytes.empty()) hr = TsStreamWrite(stream.get(), bytes.data(), ULONG(bytes.size()));
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end; without going back to the start, Load would find
    // nothing to read.
    if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = persist->Load(stream.get());
    if (FAILED(hr)) return hr;
    *properties = set.Detach();
    return S_OK;
}

namespace {

// The position and the end of a stream.
HRESULT PositionAndEnd(IStream* stream, ULONGLONG* at, ULONGLONG* end) {
    // The end is found by seeking to it, so the position is noted first and restored after. In a
    // 40-byte stream at position 12 this gives 12 and 40 and leaves the stream at 12.
    LARGE_INTEGER zero{};
    ULARGE_INTEGER pos{}, last{};
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &pos);
    if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_END, &last);
    LARGE_INTEGER back{};
    back.QuadPart = LONGLONG(pos.QuadPart);
    if (SUCCEEDED(hr)) hr = stream->Seek(back, STREAM_SEEK_SET, nullptr);
    *at = pos.QuadPart;
    *end = last.QuadPart;
    return hr;
}

// Keeps a list of class definitions and builds a class object from one on each create or open. The
// objects share their rows through the definition, and the switches, counters and edit log through
// state_. Custom features are written and read by the class's extension, with this class driving
// the loop over rows or records.
class FeatureWorkspace final
    : public ComObject<FeatureWorkspace, IFeatureWorkspace, IFeatureWorkspaceSetup, IWorkspaceRelease,
                       IFeatureEditSetup, WorkspaceSyntax<FeatureWorkspace>,
                       WorkspaceRelationships<FeatureWorkspace>> {
public:
    static constexpr const CLSID& kClsid = CLSID_FeatureWorkspace;
    static constexpr const WCHAR* kTypeName = nullptr;

    bool Answers(REFIID riid) const {
        // The release interface is refused while both numbers are -1; one number set by
        // put_Release is enough, so 9 and -1 is answered.
        return riid != IID_IWorkspaceRelease || state_->major != -1 || state_->minor != -1;
    }

    // ------------------------------------------------------------ IFeatureWorkspace
    HRESULT STDMETHODCALLTYPE CreateFeatureClass(BSTR name, IFields* fields, ISpatialReference* reference,
                                                 const GUID* extension, IPropertySet* properties,
                                                 const GUID* feature, IFeatureClass** created) override {
        if (!created) return E_POINTER;
        *created = nullptr;
        if (!fields) return E_POINTER;
        // Names are unique without regard to case: once Roads exists, ROADS is refused.
        if (Find(name)) return E_FAIL;
        return GuardAlloc([&] {
            auto def = std::make_shared<ClassDefinition>();
            def->name = TextOf(name);
            def->fields.Reset(fields);
            def->reference.Reset(reference);
            if (extension) def->extension = *extension;
            if (feature) def->feature = *feature;
            // Shared, not copied, so a switch changed later on the workspace reaches its classes.
            // It is also the mark by which Ours recognises them.
            def->workspace = state_;
            if (properties) {
                // The set is stored as bytes, so later changes to the caller's set do not reach
                // the class. This comes before the class is listed, so a failed save leaves
                // nothing to undo.
                HRESULT hr = KdataSaveProperties(properties, &def->properties);
                if (FAILED(hr)) return hr;
                def->hasProperties = true;
            }
            // Listed before it opens, so the class can already be found by name while its
            // extension's Init runs.
            classes_.push_back(def);
            HRESULT hr = KdataOpenClass(def, RootUnknown(), created);
            if (FAILED(hr)) classes_.pop_back();  // a class that cannot open is not kept
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE OpenFeatureClass(BSTR name, IFeatureClass** opened) override {
        if (!opened) return E_POINTER;
        *opened = nullptr;
        std::shared_ptr<ClassDefinition> def = Find(name);
        if (!def) return E_FAIL;
        // Builds a new object on each call, with its own extension instance, over the same stored
        // rows.
        return KdataOpenClass(def, RootUnknown(), opened);
    }
    HRESULT STDMETHODCALLTYPE CloseFeatureClass(IFeatureClass* featureClass) override {
        if (!featureClass) return E_POINTER;
        // The definition stays in classes_ after closing, so the class can be opened again by
        // name.
        if (!Ours(featureClass)) return E_INVALIDARG;
        return KdataCloseClass(featureClass);
    }
    HRESULT STDMETHODCALLTYPE ExportCustomFeatures(IFeatureClass* featureClass, IStream* stream) override {
        if (!featureClass || !stream) return E_POINTER;
        ComPtr<IPersistCustomFeaturesExtension> records = Records(featureClass);
        TableBase* table = TableOf(featureClass);
        if (!records || !table) return E_INVALIDARG;
        HRESULT hr = records->WriteHeader(stream);
        if (FAILED(hr)) return hr;
        return GuardAlloc([&] {
            // One record per stored row follows the header, with no count written; the import
            // relies on the end of the stream instead. A failure part way leaves the header and
            // earlier records in the stream.
            for (const std::shared_ptr<RowData>& data : table->Rows()) {
                ComPtr<IRow> row;
                HRESULT made = table->RowObject(data, &row);
                ComPtr<IFeature> feature = row.As<IFeature>();
                if (FAILED(made)) return made;
                if (!feature) return E_NOINTERFACE;
                HRESULT saved = records->SaveFeature(stream, feature.get());
                if (FAILED(saved)) return saved;
            }
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE ImportCustomFeatures(IFeatureClass* featureClass, IStream* stream) override {
        if (!featureClass || !stream) return E_POINTER;
        ComPtr<IPersistCustomFeaturesExtension> records = Records(featureClass);
        if (!records) return E_INVALIDARG;
        VARIANT_BOOL ours = VARIANT_FALSE;
        HRESULT hr = records->ReadHeader(stream, &ours);
        if (FAILED(hr)) return hr;
        // A header can be read without error and still not be recognised by the extension; that
        // also stops the import, before any feature is created.
        if (!ours) return E_FAIL;
        for (;;) {
            ULONGLONG at = 0, end = 0;
            hr = PositionAndEnd(stream, &at, &end);
            // Reaching the end is the normal finish and returns S_OK, so a stream holding just the
            // header imports nothing and succeeds.
            if (FAILED(hr) || at >= end) return hr;
            ComPtr<IFeature> feature;
            // Each record takes a new object id from the class. Features are stored one at a time,
            // so if the third record fails the first two stay in the class.
            hr = featureClass->CreateFeature(&feature);
            if (SUCCEEDED(hr)) hr = records->LoadFeature(stream, feature.get());
            if (SUCCEEDED(hr)) hr = feature->Store();
            if (FAILED(hr)) return hr;
            ULONGLONG after = 0;
            hr = PositionAndEnd(stream, &after, &end);
            if (FAILED(hr)) return hr;
            if (after <= at) return E_FAIL;  // a record that reads nothing would never end the stream
        }
    }

    // ------------------------------------------------------------ IFeatureWorkspaceSetup
    HRESULT STDMETHODCALLTYPE put_Release(LONG major, LONG minor) override {
        state_->major = major;
        state_->minor = minor;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReleaseReads(LONG* reads) override { return Answer(reads, state_->releaseReads); }
    HRESULT STDMETHODCALLTYPE put_FailPropertyStore(VARIANT_BOOL fail) override {
        state_->failPropertyStore = fail != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FailFeatureCreation(VARIANT_BOOL fail) override {
        state_->failFeatureCreation = fail != VARIANT_FALSE;
        return S_OK;
    }

    // ------------------------------------------------------------ IFeatureEditSetup
    HRESULT STDMETHODCALLTYPE put_Failure(BSTR call, HRESULT result) override {
        return GuardAlloc([&] {
            std::string name = TextOf(call).ToUtf8();
            // S_OK removes the entry instead of being stored, so the map holds only calls that
            // have another result set.
            if (result == S_OK) state_->failures.erase(name);
            else state_->failures[name] = result;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_CheckFlag(SHORT flag) override {
        state_->checkFlag = flag;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SnapOffset(double dx, double dy) override {
        state_->snapDx = dx;
        state_->snapDy = dy;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_EditLog(BSTR* log) override {
        if (!log) return E_POINTER;
        *log = nullptr;
        return GuardAlloc([&] {
            std::string text;
            // Each entry is followed by a line break, the last one included; an empty log gives an
            // empty text.
            for (const std::string& line : state_->editLog) text += line + "\n";
            return CopyText(String::FromUtf8(text), log);
        });
    }
    HRESULT STDMETHODCALLTYPE ClearEditLog() override {
        state_->editLog.clear();
        return S_OK;
    }

    // ------------------------------------------------------------ IWorkspaceRelease
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE get_MajorVersion(LONG* major) override {
        if (!major) return E_POINTER;
        // Both version getters count, so reading major and minor once adds 2. A null pointer is
        // refused before counting, and get_ReleaseReads does not count itself.
        ++state_->releaseReads;
        *major = state_->major;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MinorVersion(LONG* minor) override {
        if (!minor) return E_POINTER;
        ++state_->releaseReads;
        *minor = state_->minor;
        return S_OK;
    }

private:
    std::shared_ptr<ClassDefinition> Find(BSTR name) {
        String text = TextOf(name);
        for (const auto& def : classes_)
            if (def->name.CompareNoCase(text.c_str()) == 0) return def;
        return nullptr;
    }
    bool Ours(IUnknown* featureClass) {
        std::shared_ptr<ClassDefinition> def = KdataDefinitionOf(featureClass);
        // Compares the shared state by identity, so a class opened by another workspace object is
        // refused even if its name matches.
        return def && def->workspace == state_;
    }
    // The custom-feature records of a class of this workspace.
    ComPtr<IPersistCustomFeaturesExtension> Records(IFeatureClass* featureClass) {
        // An empty result covers a class of another workspace, a class with no extension, such as
        // a closed one, and an extension without this interface; the callers answer E_INVALIDARG
        // for all three.
        if (!Ours(featureClass)) return {};
        ComPtr<IUnknown> extension;
        if (FAILED(featureClass->get_Extension(&extension))) return {};
        return extension.As<IPersistCustomFeaturesExtension>();
    }

    // Definitions hold this too, so a definition still in use keeps the state alive after the
    // workspace object is gone.
    std::shared_ptr<WorkspaceState> state_ = std::make_shared<WorkspaceState>();
    // Definitions, not open class objects: those hold a reference to the workspace, and holding
    // them here would keep both alive for good.
    std::vector<std::shared_ptr<ClassDefinition>> classes_;
};

const Classes<FeatureWorkspace> registered;

}  // namespace
}  // namespace ksys
