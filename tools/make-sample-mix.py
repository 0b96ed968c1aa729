# The sample project's mix, made with the program's own script commands and
# saved by it. Run through tools/make-sample-mix.sh, which also gives the
# jingle of the cue-sheet CSV its send. Running it again changes nothing.
#
# The mixer "Mixer": a bus "EQ" whose peaking band raises the music's 220 Hz
# tone and which sends to "MasterOut", the "Reverb" bus sending to
# "MasterOut"; its snapshot "Indoor" holds both buses and differs from the
# mixer in the EQ bus's volume and the reverb's time. The BGM cues play
# through "EQ"; the forest ambience plays dry and through "Reverb" at half
# level; the footsteps are encoded in codecs the runtime decodes.
import qivkfscript as kf


def child(parent, type_name, name):
    found = kf.request('get_child_object', {'parent': parent, 'type': type_name, 'name': name})
    return found.get('data') or None


def effect(bus, name):
    return kf.request('get_bus_effect', {'bus': bus, 'bus_effect_name': name}).get('data') or None


def has_send(bus, destination):
    for link in kf.call('get_child_objects', parent=bus, type='DspBusLink'):
        if kf.call('get_value', target=link, field_name='BusSend') == destination:
            return True
    return False


mixer = kf.call('find_object', type='DspSetting', name='Mixer')
master = child(mixer, 'DspBusMaster', 'MasterOut')
reverb = child(mixer, 'DspBus', 'Reverb')
indoor = child(mixer, 'DspSettingSnapshot', 'Indoor')

# Buses made in the mixer reach its snapshots, and so do their effects and
# sends; a snapshot's effect starts with its class's values until it is
# synchronised with the mixer's.
eq = child(mixer, 'DspBus', 'EQ') or kf.call('create_object', parent=mixer, type='DspBus', name='EQ')
peak = effect(eq, 'BiquadFilter') or kf.call('add_bus_effect', bus=eq, name='BiquadFilter')
kf.call('set_values', target=peak, field_name_and_values={
    'BiquadType': 'PeaqingEQ', 'BiquadFreq': '220', 'BiquadQ': '1.5', 'BiquadGain': '1.5'})
for bus in (eq, reverb):
    if not has_send(bus, master):
        kf.call('add_mixer_bus_send', bus_from=bus, bus_to=master, send_level='1')
room = effect(reverb, 'Reverb')
kf.call('set_values', target=room, field_name_and_values={'ReverbTime': '1200', 'PreDelay': '30'})
for fx, bus, name, keys in ((peak, 'EQ', 'BiquadFilter', ('BiquadType', 'BiquadCof', 'BiquadQ', 'BiquadGain')),
                            (room, 'Reverb', 'Reverb', ('PreDelay', 'RoomSize', 'CofLow', 'CofHi'))):
    mirrored = effect(child(indoor, 'DspBus', bus), name)
    if any(kf.call('get_value', target=fx, field_name=key) != kf.call('get_value', target=mirrored, field_name=key)
           for key in keys):
        kf.call('sync_snapshot_effect_parameters', bus_effect=fx, mixer_snapshot=indoor)
kf.call('set_value', target=child(indoor, 'DspBus', 'EQ'), field='Volume', value='0.5')
kf.call('set_value', target=effect(child(indoor, 'DspBus', 'Reverb'), 'Reverb'), field='ReverbTime', value='2400')

# Bus maps name the buses of a cue's sends; a cue's levels scale them.
busmaps = kf.call('find_object', type='BusMapFolder', name='BusMapforCue')
music = child(busmaps, 'BusMap', 'Music') or kf.call('create_object', parent=busmaps, type='BusMap', name='Music')
kf.call('set_value', target=music, field='DspBusName0', value='EQ')
outdoor = child(busmaps, 'BusMap', 'Outdoor')
kf.call('set_values', target=outdoor, field_name_and_values={'DspBusName0': 'MasterOut', 'DspBusName1': 'Reverb'})
bgm = kf.call('find_object', type='CueSheet', name='BGM')
kf.call('set_value', target=bgm, field='BusMap', value=music)
ambience = child(bgm, 'CueSynthCue', 'ForestAmbience')
kf.call('set_value', target=ambience, field='BusMap', value=outdoor)
# A cue's first send is in use from its creation; a second one once its flag
# is on.
kf.call('set_value', target=ambience, field='BusSendEx0', value='1')
kf.call('set_value', target=ambience, field='BusSendExUseFlag1', value='True')
kf.call('set_value', target=ambience, field='BusSendEx1', value='0.5')

# The runtime decodes ZEL and PCM, not Opus or AAC.
for name, codec in (('footstep_grass.wav', 'ZEL'), ('footstep_stone.wav', 'WAV16')):
    kf.call('set_value', target=kf.call('find_object', type='Waveform', name=name), field='EncodeType', value=codec)

kf.call('save_project_all')
