// The symbol collection (see platform/symbol_collection.h).
#include <map>

#include "platform/symbol_collection.h"
#include "value_object.h"

namespace ksys {
namespace {

// Keeps symbols under numeric ids and lets a caller walk through them in ascending order. The map
// provides the order for the walk as well as for the stored record. Next remembers the last id it
// returned and not an iterator, so entries may be added or removed during a walk; Reset starts it
// again.
struct SymbolTable {
    std::map<LONG, ComPtr<ISymbol>> symbols;
};

class SymbolCollectionClass final : public ValueObject<SymbolCollectionClass, SymbolTable, ISymbolCollection> {
public:
    static constexpr const CLSID& kClsid = CLSID_SymbolCollectionClass;
    static constexpr const WCHAR* kTypeName = nullptr;

    // A count, then per entry in id order its id and its symbol's record.
    static void Persist(StreamIO& io, State& s) {
        size_t n = s.symbols.size();
        io.Count(n);
        if (io.writing()) {
            for (auto& [id, symbol] : s.symbols) {
                // Map keys are const, while Value takes a variable that it can also read into.
                LONG key = id;
                io.Value(key).Object(symbol);
            }
            return;
        }
        // Stops at the first read error, so a damaged count does not keep the loop running.
        for (size_t i = 0; i < n && io.ok(); ++i) {
            LONG id = 0;
            ComPtr<ISymbol> symbol;
            io.Value(id).Object(symbol);
            if (io.ok()) s.symbols[id] = std::move(symbol);
        }
    }
    // A loaded collection's walk starts again.
    void Replace(State&& s) {
        state_ = std::move(s);
        Reset();
    }

    HRESULT STDMETHODCALLTYPE get_Symbol(LONG id, ISymbol** symbol) override {
        if (!symbol) return E_POINTER;
        *symbol = nullptr;
        auto it = state_.symbols.find(id);
        // An unknown id is no error: the caller gets S_FALSE and null.
        if (it == state_.symbols.end()) return S_FALSE;
        return it->second.CopyTo(symbol);
    }
    HRESULT STDMETHODCALLTYPE putref_Symbol(LONG id, ISymbol* symbol) override {
        return GuardAlloc([&] {
            // Creates the entry if needed. A null symbol keeps its id in the table; Remove is what
            // deletes it.
            state_.symbols[id].Reset(symbol);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG id) override { return state_.symbols.erase(id) ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE RemoveAll() override {
        state_.symbols.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        walked_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Next(LONG* id, ISymbol** symbol) override {
        if (!id || !symbol) return E_POINTER;
        *id = -1;
        *symbol = nullptr;
        // With ids 2, 5 and 9 and last_ at 5, upper_bound finds 9, even if 5 has been removed
        // since.
        auto it = walked_ ? state_.symbols.upper_bound(last_) : state_.symbols.begin();
        if (it == state_.symbols.end()) return S_FALSE;
        walked_ = true;
        last_ = it->first;
        *id = it->first;
        return it->second.CopyTo(symbol);
    }

    // A copy holds copies of the symbols.
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        return GuardAlloc([&] {
            ComPtr<IClone> made;
            HRESULT hr = Create(IID_IClone, made.out());
            if (FAILED(hr)) return hr;
            SymbolCollectionClass* copy = ImplementationOf<SymbolCollectionClass>(made.get());
            if (!copy) return E_UNEXPECTED;
            // Entries without a symbol are carried over too. The walk position is not, so the copy
            // starts at its first id.
            for (auto& [key, held] : state_.symbols) copy->state_.symbols[key] = held ? CopyOf(held.get()) : held;
            copy->RootUnknown()->Release();
            *clone = made.Detach();
            return S_OK;
        });
    }

private:
    bool walked_ = false;
    LONG last_ = 0;
};

const Classes<SymbolCollectionClass> registered;

}  // namespace
}  // namespace ksys
