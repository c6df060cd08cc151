// LayerDescription and GroupLayerDescription: how one layer of a map is
// drawn and queried in a request (visibility, labels, the selection, the
// definition expression, the time filter, the result options and, for a
// layer made on the fly, its data source and drawing description). Both
// stand on LayerDescriptionBase, which holds every field and implements the
// stream, XML and property interfaces; the classes add their identity,
// their version answers and, for the group, the sub-layers' descriptions
// (neither persisted nor serialized). Both write the XML type
// "LayerDescription", so a group's XML reads back as a layer description.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/layer_description.h"
#include "mapservice/requests/map_table_description.h"
#include "platform/arrays.h"
#include "platform/display.h"

namespace grivex {

// The fields of a layer description and what works on all of them at once.
class LayerDescriptionFields {
public:
    // The stream version written at each document version (Pre90 cannot
    // hold a layer description), and the newest version Load takes.
    static constexpr SHORT kSaveVersions[] = {-1, 2, 4, 5, 6, 10};
    static constexpr SHORT kNewestStreamVersion = 10;
    // An unreadable version word is refused like a newer one.
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    // PersistStreamImpl: the selection symbol flag and the selection-buffer
    // symbol survive a Load of a stream that does not hold them.
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

    MapTableTime& TimeBlock() { return time_; }

protected:
    HRESULT WriteXml(IXMLSerializeData* data) const;
    HRESULT ReadXml(IXMLSerializeData* data);

    LONG layerId_ = -1;
    VARIANT_BOOL visible_ = VARIANT_TRUE;
    VARIANT_BOOL showLabels_ = VARIANT_FALSE;
    VARIANT_BOOL scaleSymbols_ = VARIANT_FALSE;
    ComPtr<IFIDSet> selectionFeatures_;
    ComPtr<IColor> selectionColor_;
    ComPtr<ISymbol> selectionSymbol_;
    VARIANT_BOOL setSelectionSymbol_ = VARIANT_FALSE;
    double selectionBufferDistance_ = 0.0;
    VARIANT_BOOL showSelectionBuffer_ = VARIANT_FALSE;
    String definitionExpression_;
    String sourceId_;
    ComPtr<IFillSymbol> selectionBufferSymbol_;
    ComPtr<ILayerResultOptions> layerResultOptions_;
    ComPtr<IMapServerSourceDescription> source_;
    ComPtr<ILayerDrawingDescription> drawingDescription_;
    MapTableTime time_;
};

// The interfaces both classes implement, in this order, then the class's
// own (Extra). Setters store the pointer given as it is.
template <class Derived, class... Extra>
class LayerDescriptionBase
    : public ComClass<Derived, PersistStreamImpl<Derived>, IXMLSerialize, ILayerDescription3, IDynamicLayerDescription,
                      IDynamicMapTableDescription, MapTableTimeImpl<Derived>, Extra...>,
      public LayerDescriptionFields {
    using Base = ComClass<Derived, PersistStreamImpl<Derived>, IXMLSerialize, ILayerDescription3,
                          IDynamicLayerDescription, IDynamicMapTableDescription, MapTableTimeImpl<Derived>, Extra...>;
    using Persist = PersistStreamImpl<Derived>;

public:
    using LayerDescriptionFields::kNewestStreamVersion;
    using LayerDescriptionFields::kSaveVersions;
    using LayerDescriptionFields::kVersionReadFailure;

    // ILayerDescription
    STDMETHOD(get_LayerID)(LONG* id) override { return GetValue(layerId_, id); }
    STDMETHOD(put_LayerID)(LONG id) override { return Persist::PutDirty(layerId_, id); }
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) override { return GetValue(visible_, visible); }
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) override { return Persist::PutDirty(visible_, visible); }
    STDMETHOD(get_ScaleSymbols)(VARIANT_BOOL* scale) override { return GetValue(scaleSymbols_, scale); }
    STDMETHOD(put_ScaleSymbols)(VARIANT_BOOL scale) override { return Persist::PutDirty(scaleSymbols_, scale); }
    STDMETHOD(get_ShowLabels)(VARIANT_BOOL* show) override { return GetValue(showLabels_, show); }
    STDMETHOD(put_ShowLabels)(VARIANT_BOOL show) override { return Persist::PutDirty(showLabels_, show); }
    STDMETHOD(get_SelectionFeatures)(IFIDSet** features) override { return GetRef(selectionFeatures_, features); }
    STDMETHOD(putref_SelectionFeatures)(IFIDSet* features) override {
        return Persist::PutDirty(selectionFeatures_, features);
    }
    STDMETHOD(get_SelectionColor)(IColor** color) override { return GetRef(selectionColor_, color); }
    STDMETHOD(putref_SelectionColor)(IColor* color) override { return Persist::PutDirty(selectionColor_, color); }
    STDMETHOD(get_SelectionSymbol)(ISymbol** symbol) override { return GetRef(selectionSymbol_, symbol); }
    STDMETHOD(putref_SelectionSymbol)(ISymbol* symbol) override { return Persist::PutDirty(selectionSymbol_, symbol); }
    STDMETHOD(get_SetSelectionSymbol)(VARIANT_BOOL* set) override { return GetValue(setSelectionSymbol_, set); }
    STDMETHOD(put_SetSelectionSymbol)(VARIANT_BOOL set) override { return Persist::PutDirty(setSelectionSymbol_, set); }
    STDMETHOD(get_SelectionBufferDistance)(double* distance) override {
        return GetValue(selectionBufferDistance_, distance);
    }
    STDMETHOD(put_SelectionBufferDistance)(double distance) override {
        return Persist::PutDirty(selectionBufferDistance_, distance);
    }
    STDMETHOD(get_ShowSelectionBuffer)(VARIANT_BOOL* show) override { return GetValue(showSelectionBuffer_, show); }
    STDMETHOD(put_ShowSelectionBuffer)(VARIANT_BOOL show) override {
        return Persist::PutDirty(showSelectionBuffer_, show);
    }
    // Also IMapTableDescription's, for the class that answers it.
    STDMETHOD(get_DefinitionExpression)(BSTR* expression) override { return GetText(definitionExpression_, expression); }
    STDMETHOD(put_DefinitionExpression)(BSTR expression) override {
        return Persist::PutDirty(definitionExpression_, expression);
    }
    // ILayerDescription2
    STDMETHOD(get_SourceID)(BSTR* sourceId) override { return GetText(sourceId_, sourceId); }
    STDMETHOD(put_SourceID)(BSTR sourceId) override { return Persist::PutDirty(sourceId_, sourceId); }
    STDMETHOD(get_SelectionBufferSymbol)(IFillSymbol** symbol) override {
        return GetRef(selectionBufferSymbol_, symbol);
    }
    STDMETHOD(putref_SelectionBufferSymbol)(IFillSymbol* symbol) override {
        return PutValue(selectionBufferSymbol_, symbol);
    }
    // ILayerDescription3
    STDMETHOD(putref_LayerResultOptions)(ILayerResultOptions* options) override {
        if (!options) return E_POINTER;
        return PutValue(layerResultOptions_, options);
    }
    STDMETHOD(get_LayerResultOptions)(ILayerResultOptions** options) override {
        return GetRef(layerResultOptions_, options);
    }

    // IDynamicLayerDescription and IDynamicMapTableDescription: one Source.
    STDMETHOD(get_Source)(IMapServerSourceDescription** source) override { return GetRef(source_, source); }
    STDMETHOD(putref_Source)(IMapServerSourceDescription* source) override {
        return Persist::PutDirty(source_, source);
    }
    STDMETHOD(putref_DrawingDescription)(ILayerDrawingDescription* drawing) override {
        return Persist::PutDirty(drawingDescription_, drawing);
    }
    STDMETHOD(get_DrawingDescription)(ILayerDrawingDescription** drawing) override {
        return GetRef(drawingDescription_, drawing);
    }

    // IXMLSerialize; the dirty flag stays as it is.
    STDMETHOD(Serialize)(IXMLSerializeData* data) override { return WriteXml(data); }
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override { return ReadXml(data); }

protected:
    using Base::Base;
};

// Stored from the 9.0 documents on.
using LayerDescriptionVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion90, false>;

class LayerDescription
    : public LayerDescriptionBase<LayerDescription, LayerDescriptionVersionSupport, IMapTableDescription> {
public:
    static constexpr const WCHAR* kClassName = u"LayerDescription";
    static constexpr const CLSID& kClsid = CLSID_LayerDescription;

    explicit LayerDescription(IUnknown* outer) : LayerDescriptionBase(outer) {}

    // IMapTableDescription: the table id is the layer id.
    STDMETHOD(get_ID)(LONG* id) override { return get_LayerID(id); }
    STDMETHOD(put_ID)(LONG id) override { return put_LayerID(id); }
};

// Stored from the 10 documents on.
using GroupLayerDescriptionVersionSupport =
    DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion10, false>;

class GroupLayerDescription
    : public LayerDescriptionBase<GroupLayerDescription, GroupLayerDescriptionVersionSupport, IGroupLayerDescription> {
public:
    static constexpr const WCHAR* kClassName = u"GroupLayerDescription";
    static constexpr const CLSID& kClsid = CLSID_GroupLayerDescription;

    // Starts with an empty LayerDescriptions collection (none when it
    // cannot be made).
    explicit GroupLayerDescription(IUnknown* outer);

    // IGroupLayerDescription
    STDMETHOD(putref_LayerDescriptions)(ILayerDescriptions* layers) override;
    STDMETHOD(get_LayerDescriptions)(ILayerDescriptions** layers) override;

private:
    ComPtr<ILayerDescriptions> layerDescriptions_;
};

}  // namespace grivex
