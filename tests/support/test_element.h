// A small element for the typed collections: a LONG value, and the element
// interface identifier it answers (IMapDescription's unless told otherwise),
// persisted through IPersistStream, IXMLSerialize and IJSONSerialize (or,
// if so made, IJSONArraySerialize or neither JSON interface). Created in this
// process by its class identifier once a TestElementRegistration is alive.
//
// Stream form: the answered identifier (16 bytes), then the value (4 bytes,
// little-endian). XML form: type "TestElement" in the current namespace,
// then "Value" (integer) and "Interface" (the identifier as text). JSON:
// {"type": "TestElement", "interface": "{...}", "value": n}; the array form
// writes [n]. Reading takes each part when present. The element answers
// its identifier with its ITestElement interface, which has IUnknown's
// shape first, as every element interface of the collections has.
#pragma once

#include "platform/json.h"
#include "platform/tessum.h"
#include "test_class.h"

KCOM_DEFINE_GUID(CLSID_TestElement, "{0B568B85-DD24-4E0E-A0A4-1E8A736BE1B0}");
KCOM_INTERFACE_IID(ITestElement, "{678E43CC-409A-4754-99D3-95BD0BE9A0FB}");
struct ITestElement : IUnknown {
    STDMETHOD(get_Value)(LONG* value) = 0;
    STDMETHOD(put_Value)(LONG value) = 0;
};

enum class TestElementJson { Object, Array, None };

// A new element (without going through the class object); elementIid null
// keeps IMapDescription's identifier.
HRESULT CreateTestElement(LONG value, ITestElement** out, const IID* elementIid = nullptr,
                          TestElementJson json = TestElementJson::Object);

// Registers the class object and the XML type "TestElement" (in every
// namespace) for its lifetime.
class TestElementRegistration : public TestClassRegistration {
public:
    TestElementRegistration();
};

// Elements alive now, so tests can check that failures release what they made.
LONG TestElementsAlive();
// After that many more elements have read themselves (from a stream, XML or
// JSON), the next heap allocation fails (KcomTestFailAllocationAfter(1)); 0
// turns it off. Lets a test make the append after a read fail.
void TestElementFailAllocationAfterReads(LONG reads);
