#pragma once

#include "runtime/effects/QivKfxInterface.h"
#include "runtime/dsp/QivLorvSpatializerInterface.h"

struct QivKestoBinauralChannelInterface;
struct QivKestoBinauralObjectInterface;

// The binaural plug-in's two interfaces as the spatial voice uses them: its
// channel binauralizer as the binauralizers' binaural effect, its object
// renderer as spatializer type 1. One plug-in is registered at a time; null
// gives null.

const KfxInterface* qivLorvPluginBinauralizer_AdaptChannel(const QivKestoBinauralChannelInterface* channel);
const QivLorvSpatializerInterface* qivLorvPluginBinauralizer_AdaptObject(const QivKestoBinauralObjectInterface* object);
