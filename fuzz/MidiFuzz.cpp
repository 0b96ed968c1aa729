// The MIDI file reader on any bytes, and the event lists of what it read.
#include "framework/midi/MidiParser.h"
#include "fuzz/FuzzSupport.h"

using Qivx::Sprock::MidiParser;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string input = QivFuzz::ScratchPath("input.mid");
    QivFuzz::WriteBytes(input, data, size);
    MidiParser parser;
    try {
        parser.Load(input);
    } catch (MidiParser::ProcessStatus) {
        return 0;
    }
    for (const MidiParser::Track& track : parser.GetTracks()) {
        for (bool excludePrograms : {false, true}) {
            std::uint32_t last = 0;
            for (const MidiParser::Event* event :
                 track.CollectEvents(parser.GetTempos(), parser.GetTimeSigns(), excludePrograms)) {
                // Sorted by time, every record readable.
                if (event->time < last)
                    __builtin_trap();
                last = event->time;
            }
        }
    }
    return 0;
}
