#include "runtime/output/QivKestoDeviceOutput.h"

#include "runtime/output/QivLorvWasapiOutput.h"

std::int32_t qivKestoDeviceOutput_Initialize() { return qivLorvWasapi_Initialize(); }

void qivKestoDeviceOutput_Finalize() { qivLorvWasapi_Finalize(); }

void qivKestoDeviceOutput_SetDevice(Qivx::Platform::AudioOutputDevice* device) { qivLorvWasapi_SetDevice(device); }

void qivKestoDeviceOutput_NotifyDevicesChanged() { qivLorvWasapi_NotifyDeviceChanged(); }

void qivKestoDeviceOutput_SetDeviceChangeCallback(std::int32_t slot, QivKestoDeviceChangeFunc callback, void* data)
{
    qivLorvWasapi_SetDeviceChangeCallback(slot, callback, data);
}

const QivKestoVoiceInterface* qivKestoDeviceOutput_GetInterface() { return qivLorvWasapi_GetInterface(); }

void qivKestoDeviceOutput_RegisterInterfaces() { qivLorvWasapi_RegisterInterfaces(false); }

void qivKestoDeviceOutput_SetRenderRequest(QivKestoVoiceHn voice, QivKestoRenderRequestFunc request, void* data)
{
    const QivLorvWasapiRenderCallback record{0, data, request};
    qivLorvWasapi_SetRenderCallback(static_cast<QivLorvWasapiOutput*>(voice), &record);
}
