// A small persistable description for tests, standing for the description
// classes a layer or table description holds (data sources, drawing
// descriptions) before those are built: a LONG value, and the kinds it
// answers as (any of IMapServerSourceDescription, ILayerDrawingDescription
// and the legacy IDataSourceDescription). Created in this process by its
// class identifier once a TestDescriptionRegistration is alive.
//
// Stream form: the kinds (32-bit), then the value (32-bit). XML form: type
// "TestDescription" in the current namespace, "Kinds" and "Value"
// (integers); reading takes each element when present. It keeps a dirty
// flag: set when made or changed, cleared by a Save asked to clear it.
#pragma once

#include "platform/com.h"
#include "test_class.h"

KCOM_DEFINE_GUID(CLSID_TestDescription, "{2B79E833-4A7C-4077-AE45-1B9865487E95}");
KCOM_INTERFACE_IID(ITestDescription, "{3ED69ADB-A42A-4229-A5C6-7A79AA901D18}");
struct ITestDescription : IUnknown {
    STDMETHOD(get_Value)(LONG* value) = 0;
    STDMETHOD(put_Value)(LONG value) = 0;
};

enum TestDescriptionKind : LONG {
    kTestSource = 1,       // IMapServerSourceDescription
    kTestDrawing = 2,      // ILayerDrawingDescription
    kTestDataSource = 4,   // IDataSourceDescription
};

// A fill symbol that cannot write its own XML (no IXMLSerialize), as the
// suite's symbols cannot: holders write it through the XML object wrapper.
// It persists its value (32-bit) and answers ITestDescription, IFillSymbol
// (no colour, no outline: both getters give null) and ISymbol (it draws
// nothing: E_NOTIMPL).
KCOM_DEFINE_GUID(CLSID_TestFillSymbol, "{CFBB8C22-AF6A-4346-B518-1CD02F4F9EEB}");

// A new description answering the kinds given (a sum of TestDescriptionKind).
HRESULT CreateTestDescription(LONG value, LONG kinds, ITestDescription** out);
// The value of any interface of a test description (-1 for null or another
// object).
LONG TestDescriptionValue(IUnknown* object);
HRESULT CreateTestFillSymbol(LONG value, ITestDescription** out);

// Registers both classes for its lifetime.
class TestDescriptionRegistration : public TestClassRegistration {
public:
    TestDescriptionRegistration();

private:
    TestClassRegistration fillSymbol_;
};

LONG TestDescriptionsAlive();
