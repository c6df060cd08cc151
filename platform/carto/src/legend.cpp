// The legend group and class (see platform/carto_legend.h).
#include <vector>

#include "internal.h"

namespace ksys {
namespace {

// Implements a legend as two COM objects: a class that holds a symbol with its label and
// description, and a group that keeps an ordered list of such classes under a heading. The group
// stores references rather than copies, so a change made through a class pointer shows in every
// group that holds it. Positions are zero-based and shift when a class is inserted or removed
// before them.
class LegendClass final : public ComObject<LegendClass, ILegendClass> {
public:
    static constexpr const CLSID& kClsid = CLSID_LegendClass;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_Symbol(ISymbol** symbol) override { return symbol_.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE putref_Symbol(ISymbol* symbol) override {
        symbol_.Reset(symbol);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Label(BSTR* label) override { return CopyText(label_, label); }
    HRESULT STDMETHODCALLTYPE put_Label(BSTR label) override { return PutText(&label_, label); }
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* description) override { return CopyText(description_, description); }
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override { return PutText(&description_, description); }

private:
    ComPtr<ISymbol> symbol_;
    String label_, description_;
};

class LegendGroup final : public ComObject<LegendGroup, ILegendGroup> {
public:
    static constexpr const CLSID& kClsid = CLSID_LegendGroup;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE AddClass(ILegendClass* legendClass) override {
        // The current size is the one-past-the-end position that InsertClass accepts, so appending
        // shares its null check and its allocation guard.
        return InsertClass(LONG(classes_.size()), legendClass);
    }
    HRESULT STDMETHODCALLTYPE RemoveClass(LONG index) override {
        if (index < 0 || size_t(index) >= classes_.size()) return E_INVALIDARG;
        classes_.erase(classes_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearClasses() override {
        classes_.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Heading(BSTR heading) override { return PutText(&heading_, heading); }
    HRESULT STDMETHODCALLTYPE get_Heading(BSTR* heading) override { return CopyText(heading_, heading); }
    HRESULT STDMETHODCALLTYPE InsertClass(LONG index, ILegendClass* legendClass) override {
        // The upper bound is inclusive here, unlike in RemoveClass and get_Class: with three
        // classes, index 3 appends and index 4 is refused.
        if (!legendClass || index < 0 || size_t(index) > classes_.size()) return E_INVALIDARG;
        return GuardAlloc([&] {
            classes_.insert(classes_.begin() + index, ComPtr<ILegendClass>(legendClass));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_ClassCount(LONG* count) override { return Answer(count, LONG(classes_.size())); }
    HRESULT STDMETHODCALLTYPE get_Class(LONG index, ILegendClass** legendClass) override {
        if (!legendClass) return E_POINTER;
        *legendClass = nullptr;
        // The output is already null here, so a caller that overlooks a bad index is not left with
        // a stale pointer.
        if (index < 0 || size_t(index) >= classes_.size()) return E_INVALIDARG;
        return classes_[size_t(index)].CopyTo(legendClass);
    }

private:
    String heading_;
    std::vector<ComPtr<ILegendClass>> classes_;
};

const Classes<LegendGroup, LegendClass> registered;

}  // namespace
}  // namespace ksys
