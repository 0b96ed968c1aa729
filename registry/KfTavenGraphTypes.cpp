// The TAVEN control graph types: the parameter each graph drives, with the
// description of its graphs (name, submenu, colour, point range and default,
// and where the type may be used).
#include "registry/KfEnumTableRows.h"

#include "framework/reflection/QivColor.h"
#include "model/KfOoTaven.h"
#include "registry/KfTavenGraphTypeAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

namespace {

// One member with the way its graph attribute is made.
struct GraphRow {
    enum Shape {
        NoGraph,
        // No texts, no colour, never usable.
        EmptyGraph,
        // Points 0 to 1 in steps of 0.01 with two decimals, new points at 1.
        Plain,
        WithPoints,
        WithUsage,
    };

    int value;
    const char* name;
    const char* text = nullptr;
    Shape shape = NoGraph;
    const char* graphName = "";
    const char* group = "";
    int red = 0;
    int green = 0;
    int blue = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    int decimals = 2;
    float step = 0.01f;
    float defaultValue = 1.0f;
    int mask = KfTavenGraphTypeAttribute::kAllUsages;
    bool hidden = false;

    GraphRow Points(float min, float max, int places, float increment, float initial) const
    {
        GraphRow row = *this;
        row.shape = WithPoints;
        row.minimum = min;
        row.maximum = max;
        row.decimals = places;
        row.step = increment;
        row.defaultValue = initial;
        return row;
    }

    // Usable where every requested bit is in `usageMask`.
    GraphRow Usage(int usageMask) const
    {
        GraphRow row = *this;
        row.shape = WithUsage;
        row.mask = usageMask;
        return row;
    }

    // The graph name when it differs from the display text.
    GraphRow Named(const char* name) const
    {
        GraphRow row = *this;
        row.graphName = name;
        return row;
    }

    GraphRow Hidden() const
    {
        GraphRow row = *this;
        row.hidden = true;
        return row;
    }

    KfTavenGraphTypeAttribute* MakeGraph() const
    {
        const Graphics::QivColor colour(red, green, blue);
        const QString graph = Translated(graphName);
        const QString submenu = Translated(group);
        switch (shape) {
        case EmptyGraph:
            return new KfTavenGraphTypeAttribute();
        case Plain:
            return new KfTavenGraphTypeAttribute(graph, submenu, colour);
        case WithPoints:
            return new KfTavenGraphTypeAttribute(graph, submenu, colour, maximum, minimum, decimals, step,
                                                 defaultValue);
        case WithUsage:
            return new KfTavenGraphTypeAttribute(graph, submenu, colour, maximum, minimum, decimals, step,
                                                 defaultValue, true, mask);
        case NoGraph:
            break;
        }
        return nullptr;
    }

    // Empty texts stay empty, untranslated.
    static QString Translated(const char* text) { return *text ? TranslateInMemberListContext(text) : QString(); }
};

GraphRow Member(int value, const char* name)
{
    return GraphRow{value, name};
}

GraphRow Empty(int value, const char* name)
{
    GraphRow row = Member(value, name);
    row.shape = GraphRow::EmptyGraph;
    return row;
}

// A graph named as its display text.
GraphRow Graph(int value, const char* name, const char* text, const char* group, int red, int green, int blue)
{
    GraphRow row = Member(value, name);
    row.text = text;
    row.shape = GraphRow::Plain;
    row.graphName = text ? text : "";
    row.group = group;
    row.red = red;
    row.green = green;
    row.blue = blue;
    return row;
}

} // namespace

void RegisterTavenControlGraphTypes()
{
    // The TAVEN controls repeat a cycle of four colours. "TAVEN15" comes
    // before "TavenControlArbitrary" (45); the table is ordered by value.
    const GraphRow rows[] = {
        Empty(0, "non"),
        Graph(1, "Volume", "Volume", "", 255, 255, 0).Points(0, 2, 4, 0.01f, 1),
        Graph(2, "Pitch", "Pitch", "", 0, 0, 255).Points(-3600, 3600, 0, 10, 0),
        Graph(3, "Priority", "Voice Priority", "", 255, 0, 0).Points(-255, 255, 0, 1, 0),
        Graph(4, "PreDelayTime", "Predelay Time", "", 0, 255, 255).Points(0, 10000, 0, 10, 0).Usage(1),
        Graph(5, "PlaybackRatio", "Playback Rate", "", 218, 165, 32).Points(0, 4, 2, 0.01f, 1),
        Graph(6, "BandPassHi", "Bandpass - Cutoff High", "BandPass Filter", 147, 112, 219),
        Graph(7, "BandPassLow", "Bandpass - Cutoff Low", "BandPass Filter", 123, 104, 238).Points(0, 1, 2, 0.01f, 0),
        Graph(8, "BiquadFreq", "Biquad - Cutoff", "Biquad Filter", 255, 69, 0).Points(-1, 1, 2, 0.01f, 0),
        Graph(9, "BiquadQ", "Biquad - Q", "Biquad Filter", 255, 165, 0).Points(-10, 10, 2, 0.01f, 1),
        Graph(10, "BiquadGain", "Biquad - Gain", "Biquad Filter", 255, 140, 0).Points(0, 10, 2, 0.01f, 1),
        Graph(11, "Pan3DAngle", "Pan - Angle", "Pan", 0, 255, 127).Points(-180, 180, 0, 1, 0),
        Graph(12, "PanElevationAngle", "Pan - Elevation Angle", "Pan", 25, 255, 236).Points(-90, 90, 0, 1, 0),
        Graph(13, "Pan3DVolume", "Pan - Volume", "Pan", 60, 179, 113),
        Graph(14, "Pan3DInteriorDistance", "Pan - Internal Distance", "Pan", 152, 251, 152),
        Graph(15, "PanWideness", "Pan - Wideness", "Pan", 205, 92, 92).Points(0, 1, 1, 0.01f, 1),
        Graph(16, "PanSpread", "Pan - Spread", "Pan", 205, 119, 20).Points(0, 1, 1, 0.01f, 0),
        Graph(17, "Pan3DCenter", "Down Mix - Center", "Down Mix", 34, 139, 34),
        Graph(18, "Pan3DLFE", "Down Mix - LFE", "Down Mix", 107, 142, 35),
        Graph(19, "EgAttackTimeMs", "EG - Attack Time", "EG", 0, 139, 139).Points(0, 2000, 0, 10, 0),
        Graph(20, "EgReleaseTimeMs", "EG - Release Time", "EG", 0, 0, 128).Points(0, 10000, 0, 10, 0),
        // The bus sends count from 0 in their names and from 1 on screen.
        Graph(21, "BusSend0", "BusSend - BusSend1", "BusSend", 255, 105, 180).Named("BusSend1").Usage(15),
        Graph(22, "BusSend1", "BusSend - BusSend2", "BusSend", 238, 130, 238).Named("BusSend2").Usage(15),
        Graph(23, "BusSend2", "BusSend - BusSend3", "BusSend", 221, 160, 221).Named("BusSend3").Usage(15),
        Graph(24, "BusSend3", "BusSend - BusSend4", "BusSend", 255, 0, 255).Named("BusSend4").Usage(15),
        Graph(25, "BusSend4", "BusSend - BusSend5", "BusSend", 255, 182, 193).Named("BusSend5").Usage(15),
        Graph(26, "BusSend5", "BusSend - BusSend6", "BusSend", 255, 20, 147).Named("BusSend6").Usage(15),
        Graph(27, "BusSend6", "BusSend - BusSend7", "BusSend", 255, 192, 203).Named("BusSend7").Usage(15),
        Graph(28, "BusSend7", "BusSend - BusSend8", "BusSend", 250, 128, 114).Named("BusSend8").Usage(15),
        Graph(29, "BusSendArbitrary", "BusSend", "BusSend", 255, 105, 180).Usage(4),
        Graph(30, "TAVEN0", "TAVEN Control0", "Other TAVEN Control", 188, 143, 143),
        Graph(31, "TAVEN1", "TAVEN Control1", "Other TAVEN Control", 210, 105, 30),
        Graph(32, "TAVEN2", "TAVEN Control2", "Other TAVEN Control", 218, 165, 32),
        Graph(33, "TAVEN3", "TAVEN Control3", "Other TAVEN Control", 205, 133, 63),
        Graph(34, "TAVEN4", "TAVEN Control4", "Other TAVEN Control", 188, 143, 143),
        Graph(35, "TAVEN5", "TAVEN Control5", "Other TAVEN Control", 210, 105, 30),
        Graph(36, "TAVEN6", "TAVEN Control6", "Other TAVEN Control", 218, 165, 32),
        Graph(37, "TAVEN7", "TAVEN Control7", "Other TAVEN Control", 205, 133, 63),
        Graph(38, "TAVEN8", "TAVEN Control8", "Other TAVEN Control", 188, 143, 143),
        Graph(39, "TAVEN9", "TAVEN Control9", "Other TAVEN Control", 210, 105, 30),
        Graph(40, "TAVEN10", "TAVEN Control10", "Other TAVEN Control", 218, 165, 32),
        Graph(41, "TAVEN11", "TAVEN Control11", "Other TAVEN Control", 205, 133, 63),
        Graph(42, "TAVEN12", "TAVEN Control12", "Other TAVEN Control", 188, 143, 143),
        Graph(43, "TAVEN13", "TAVEN Control13", "Other TAVEN Control", 210, 105, 30),
        Graph(44, "TAVEN14", "TAVEN Control14", "Other TAVEN Control", 218, 165, 32),
        Graph(46, "TAVEN15", "TAVEN Control15", "Other TAVEN Control", 205, 133, 63),
        Member(45, "TavenControlArbitrary"),
        Member(47, "DrySendL"),
        Member(48, "DrySendR"),
        Member(49, "DrySendsL"),
        Member(50, "DrySendsR"),
        Member(51, "DrySendCenter"),
        Member(52, "DrySendLFE"),
        Member(53, "DrySendEx1"),
        Member(54, "DrySendEx2"),
        Graph(55, "InstrumentPluginParameter", nullptr, "", 205, 133, 63).Points(0, 1, 3, 0, 0).Usage(8),
        // Found in older projects only, whose reading turns such graphs into
        // "PanWideness".
        Member(56, "Pan3DSpread").Hidden(),
    };

    std::vector<EnumPair> pairs;
    for (const GraphRow& row : rows) {
        std::vector<Attribute*> attributes =
            MemberAttributes(row.text, false, &TranslateInMemberListContext, row.hidden);
        if (KfTavenGraphTypeAttribute* graph = row.MakeGraph())
            attributes.push_back(graph);
        pairs.push_back(MakeEnumPair(row.value, row.name, std::move(attributes)));
    }
    RegisterEnumTypeOf<KfCore::TavenControlGraphType>(BuildEnumMap(std::move(pairs)));
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
