// An AMF writer that records every call as a line of text and answers S_OK,
// or a chosen answer from a chosen call on, so that a test sees what a
// serializer asks of the writer and what it does with the writer's answers.
// Trait indexes are handed out 0, 1, 2... as a real writer would.
//
// Lines: null, bool:true, int:5, double:1.5, date:2.5, str:text@slot (the
// slot's value on entry; no @ without a slot; (null) for a null text),
// var:vt:text, array:n, header, endarray, object@index (traits by
// reference), object:alias/sealed/dynamic|sealed (alias (null) when none),
// endtraits, endobject, name:text.
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "fake_object.h"
#include "platform/amf.h"
#include "platform/tessum.h"

class RecordingAmfWriter final : public FakeObject<IAMFWriter> {
public:
    std::vector<std::string> calls;
    // The call (counted from 1) from which on the writer answers `answer`
    // (without recording it); 0: never.
    size_t failFrom = 0;
    HRESULT answer = S_FALSE;

    HRESULT STDMETHODCALLTYPE WriteNull() override { return Record("null"); }
    HRESULT STDMETHODCALLTYPE WriteBoolean(VARIANT_BOOL value) override {
        return Record(value ? "bool:true" : "bool:false");
    }
    HRESULT STDMETHODCALLTYPE WriteInteger(LONG value) override { return Record("int:" + std::to_string(value)); }
    HRESULT STDMETHODCALLTYPE WriteDouble(DOUBLE value) override { return Record("double:" + Number(value)); }
    HRESULT STDMETHODCALLTYPE WriteDate(DATE value) override { return Record("date:" + Number(value)); }
    HRESULT STDMETHODCALLTYPE WriteStringValue(BSTR value, LONG* reference) override {
        std::string line = "str:" + Text(value);
        if (reference) line += "@" + std::to_string(*reference);
        return Record(line);
    }
    HRESULT STDMETHODCALLTYPE WriteVariant(VARIANT value) override {
        Variant text;
        std::string shown;
        if (value.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) shown = Text(text.bstrVal);
        return Record("var:" + std::to_string(value.vt) + ":" + shown);
    }
    HRESULT STDMETHODCALLTYPE StartArray(LONG count) override { return Record("array:" + std::to_string(count)); }
    HRESULT STDMETHODCALLTYPE EndArrayHeader() override { return Record("header"); }
    HRESULT STDMETHODCALLTYPE EndArray() override { return Record("endarray"); }
    HRESULT STDMETHODCALLTYPE StartObjectByTraitReference(LONG index) override {
        return Record("object@" + std::to_string(index));
    }
    HRESULT STDMETHODCALLTYPE StartObjectWithTraits(BSTR alias, LONG sealed, VARIANT_BOOL dynamic, LONG* index) override {
        HRESULT hr = Record("object:" + Text(alias) + "/" + std::to_string(sealed) + (dynamic ? "/dynamic" : "/sealed"));
        if (hr == S_OK && index) *index = traits_++;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE EndTraitMembers() override { return Record("endtraits"); }
    HRESULT STDMETHODCALLTYPE EndObject() override { return Record("endobject"); }
    HRESULT STDMETHODCALLTYPE WriteMemberName(BSTR name) override { return Record("name:" + Text(name)); }
    HRESULT STDMETHODCALLTYPE GetBuffer(const BYTE** data, ULONG* size) override {
        if (!data || !size) return E_POINTER;
        *data = nullptr;
        *size = 0;
        return S_OK;
    }

    // How many times a line was recorded.
    size_t Count(const std::string& line) const {
        size_t n = 0;
        for (const std::string& c : calls) n += c == line;
        return n;
    }

private:
    HRESULT Record(std::string line) {
        if (failFrom && calls.size() + 1 >= failFrom) return answer;
        calls.push_back(std::move(line));
        return S_OK;
    }
    static std::string Text(BSTR text) {
        return text ? String(text, SysStringLen(text)).ToUtf8() : std::string("(null)");
    }
    static std::string Number(double v) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    }
    LONG traits_ = 0;
};
