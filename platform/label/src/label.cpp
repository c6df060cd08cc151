// The labeling stand-in's classes (see platform/label.h).
#include "platform/label.h"
#include "value_object.h"

namespace ksys {
namespace {

struct LabelClassState {
    String whereClause;
    String className;
    ComPtr<ITextSymbol> symbol;
    LONG symbolId = -1;
    String expression;
    ComPtr<IUnknown> parser;
    double referenceScale = 0.0;
    LONG units = 0;
};

class LabelEngineLayerProperties final
    : public ValueObject<LabelEngineLayerProperties, LabelClassState, IAnnotateLayerProperties,
                         ILabelEngineLayerProperties, ILabelClassScaleProperties> {
public:
    static constexpr const CLSID& kClsid = CLSID_LabelEngineLayerProperties;
    static constexpr const WCHAR* kTypeName = nullptr;

    static void Persist(StreamIO& io, State& s) {
        io.Text(s.whereClause).Text(s.className).Object(s.symbol).Value(s.symbolId).Text(s.expression);
        io.Object(s.parser).Value(s.referenceScale).Value(s.units);
    }

    HRESULT STDMETHODCALLTYPE get_WhereClause(BSTR* clause) override { return CopyText(state_.whereClause, clause); }
    HRESULT STDMETHODCALLTYPE put_WhereClause(BSTR clause) override { return PutText(&state_.whereClause, clause); }
    HRESULT STDMETHODCALLTYPE get_Class(BSTR* name) override { return CopyText(state_.className, name); }
    HRESULT STDMETHODCALLTYPE put_Class(BSTR name) override { return PutText(&state_.className, name); }

    HRESULT STDMETHODCALLTYPE get_Symbol(ITextSymbol** symbol) override { return state_.symbol.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE putref_Symbol(ITextSymbol* symbol) override {
        state_.symbol.Reset(symbol);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SymbolID(LONG* id) override { return Answer(id, state_.symbolId); }
    HRESULT STDMETHODCALLTYPE put_SymbolID(LONG id) override {
        state_.symbolId = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Expression(BSTR* expression) override {
        return CopyText(state_.expression, expression);
    }
    HRESULT STDMETHODCALLTYPE put_Expression(BSTR expression) override {
        return PutText(&state_.expression, expression);
    }
    HRESULT STDMETHODCALLTYPE get_ExpressionParser(IUnknown** parser) override { return state_.parser.CopyTo(parser); }
    HRESULT STDMETHODCALLTYPE putref_ExpressionParser(IUnknown* parser) override {
        state_.parser.Reset(parser);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_ReferenceScale(double* scale) override { return Answer(scale, state_.referenceScale); }
    HRESULT STDMETHODCALLTYPE put_ReferenceScale(double scale) override {
        state_.referenceScale = scale;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Units(LONG* units) override { return Answer(units, state_.units); }
    HRESULT STDMETHODCALLTYPE put_Units(LONG units) override {
        state_.units = units;
        return S_OK;
    }
};

struct Entry {
    LONG classId = 0;
    ComPtr<IAnnotateLayerProperties> item;
};
struct CollectionState {
    std::vector<Entry> entries;
};

class AnnotateLayerPropertiesCollection final
    : public ValueObject<AnnotateLayerPropertiesCollection, CollectionState, IAnnotateLayerPropertiesCollection,
                         IAnnotateLayerPropertiesCollection2> {
public:
    static constexpr const CLSID& kClsid = CLSID_AnnotateLayerPropertiesCollection;
    static constexpr const WCHAR* kTypeName = nullptr;

    // A count, then per label class its annotation class id and its record.
    static void Persist(StreamIO& io, State& s) {
        io.List(s.entries, [](StreamIO& io, Entry& e) { io.Value(e.classId).Object(e.item); });
    }

    // Both interfaces' count (one operation under two slots).
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, LONG(state_.entries.size())); }

    HRESULT STDMETHODCALLTYPE Add(IAnnotateLayerProperties* item) override {
        if (!item) return E_POINTER;
        return GuardAlloc([&] {
            LONG next = 0;
            for (const Entry& e : state_.entries) next = std::max(next, e.classId + 1);
            state_.entries.push_back({next, ComPtr<IAnnotateLayerProperties>(item)});
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryItem(LONG index, IAnnotateLayerProperties** item, IUnknown** placed,
                                        IUnknown** unplaced) override {
        if (placed) *placed = nullptr;
        if (unplaced) *unplaced = nullptr;
        LONG id = 0;
        return QueryItem(index, item, &id);
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        state_.entries.clear();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryItem(LONG index, IAnnotateLayerProperties** item, LONG* classId) override {
        if (!item || !classId) return E_POINTER;
        *item = nullptr;
        if (index < 0 || size_t(index) >= state_.entries.size()) return E_INVALIDARG;
        *classId = state_.entries[size_t(index)].classId;
        return state_.entries[size_t(index)].item.CopyTo(item);
    }
    HRESULT STDMETHODCALLTYPE get_Properties(LONG classId, IAnnotateLayerProperties** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        for (const Entry& e : state_.entries)
            if (e.classId == classId) return e.item.CopyTo(item);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE put_ClassID(LONG index, LONG classId) override {
        if (index < 0 || size_t(index) >= state_.entries.size()) return E_INVALIDARG;
        state_.entries[size_t(index)].classId = classId;
        return S_OK;
    }

    // A copy holds copies of the label classes: what the copy's holder
    // changes in them stays its own.
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        return GuardAlloc([&] {
            AnnotateLayerPropertiesCollection* copy = new AnnotateLayerPropertiesCollection;
            ComPtr<IClone> held;
            held.Reset(static_cast<IClone*>(copy));
            copy->Release();
            for (const Entry& e : state_.entries) copy->state_.entries.push_back({e.classId, CopyOf(e.item.get())});
            *clone = held.Detach();
            return S_OK;
        });
    }
};

// The two parsers keep nothing; they are told apart by their class.
struct NoState {};
template <const CLSID& kId> class ExpressionParser final : public ValueObject<ExpressionParser<kId>, NoState> {
public:
    static constexpr const CLSID& kClsid = kId;
    static constexpr const WCHAR* kTypeName = nullptr;
    static void Persist(StreamIO&, NoState&) {}
};

struct OverposterState {
    GUID engine = CLSID_StandardLabelEngine;
    GUID properties = CLSID_StandardLabelEngineProperties;
};
class DefaultOverposterProperties final
    : public ValueObject<DefaultOverposterProperties, OverposterState, IOverposterProperties> {
public:
    static constexpr const CLSID& kClsid = CLSID_DefaultOverposterProperties;
    static constexpr const WCHAR* kTypeName = nullptr;

    static void Persist(StreamIO& io, State& s) { io.Value(s.engine).Value(s.properties); }

    HRESULT STDMETHODCALLTYPE get_EngineClassID(GUID* clsid) override { return Answer(clsid, state_.engine); }
    HRESULT STDMETHODCALLTYPE get_PropertiesClassID(GUID* clsid) override { return Answer(clsid, state_.properties); }
};

const Classes<LabelEngineLayerProperties, AnnotateLayerPropertiesCollection,
              ExpressionParser<CLSID_ScriptExpressionParser>, ExpressionParser<CLSID_PlainExpressionParser>,
              DefaultOverposterProperties>
    registered;

}  // namespace
}  // namespace ksys
