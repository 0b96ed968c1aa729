#include "runtime/playback/player/QivKestoExSoundPlayer.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/playback/player/QivKestoExSoundVoice.h"
#include "runtime/voice/QivKestoExApiLock.h"

#include <cstring>

namespace {

constexpr std::int32_t kReasonNoElement = 33;
constexpr std::int32_t kReasonLeaveGroup = 4;

static_assert(sizeof(KestoSoundElement) <= sizeof(QivKestoSlotInfo::payload), "an element fits a slot info");

struct Group {
    KestoSoundPlayer* head = nullptr;
    KestoSoundPlayer* tail = nullptr;
    std::int32_t count = 0;
};

Group g_groups[KESTO_SOUND_PLAYER_GROUPS];

// A group's step that found every playback settled (in phase 4) and every
// voice idle, with the change count and the voices' shared inputs it read
// before: while both stand, a step of the group would find the same again,
// so it only moves the playbacks' clocks on (nothing at all at the same
// time stamp, as in the frame's second step).
struct GroupIdleMark {
    bool valid = false;
    std::uint64_t changes = 0;
    std::int64_t now = 0;
    KestoSoundVoiceSharedInputs inputs;
};

GroupIdleMark g_idleMarks[KESTO_SOUND_PLAYER_GROUPS];

KestoSoundElement* ElementOf(QivKestoSlotInfo* slot) { return reinterpret_cast<KestoSoundElement*>(slot->payload); }

KestoSoundElement* ElementAt(KestoSoundPlayer* player, std::int32_t index)
{
    if (player == nullptr || index < 0 || index >= player->element_count)
        return nullptr;
    QivKestoSlotInfo* slot = player->elements_head;
    for (std::int32_t i = 0; i < index && slot != nullptr; ++i)
        slot = slot->next;
    return slot != nullptr ? ElementOf(slot) : nullptr;
}

KestoSoundElement* AddElement(KestoSoundPlayer* player, std::int32_t kind)
{
    QivKestoSlotInfo* slot = qivKestoSlotInfo_Allocate(player->slot_pool);
    if (slot == nullptr)
        return nullptr;
    slot->next = nullptr;
    if (player->elements_tail != nullptr)
        player->elements_tail->next = slot;
    else
        player->elements_head = slot;
    player->elements_tail = slot;
    ++player->element_count;
    KestoSoundElement* e = ElementOf(slot);
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    e->kind = kind;
    e->group = -1;
    e->format = 1;
    e->channels = 1;
    e->sampling_rate = 24000;
    e->settings_value = 0xFFFF;
    return e;
}

std::int32_t LastIndex(const KestoSoundPlayer* player) { return player->element_count - 1; }

KestoComplexInfo* FindPlaying(const KestoSoundPlayer* player, std::int32_t id)
{
    KestoComplexInfo* c = qivKestoComplexInfo_GetById(id);
    if (c == nullptr)
        return nullptr;
    for (KestoComplexInfo* p = player->playing_head; p != nullptr; p = p->next)
        if (p == c)
            return c;
    return nullptr;
}

void AppendPlaying(KestoSoundPlayer* player, KestoComplexInfo* c)
{
    c->next = nullptr;
    if (player->playing_tail != nullptr)
        player->playing_tail->next = c;
    else
        player->playing_head = c;
    player->playing_tail = c;
    ++player->playing_count;
}

void UnlinkPlaying(KestoSoundPlayer* player, KestoComplexInfo* c)
{
    KestoComplexInfo* prev = nullptr;
    for (KestoComplexInfo* p = player->playing_head; p != nullptr; prev = p, p = p->next) {
        if (p != c)
            continue;
        if (prev != nullptr)
            prev->next = p->next;
        else
            player->playing_head = p->next;
        if (player->playing_tail == p)
            player->playing_tail = prev;
        --player->playing_count;
        p->next = nullptr;
        return;
    }
}

KestoComplexInfo* TakeFirstPlaying(KestoSoundPlayer* player)
{
    KestoComplexInfo* c = player->playing_head;
    if (c != nullptr)
        UnlinkPlaying(player, c);
    return c;
}

} // namespace

void qivKestoSoundPlayer_Initialize(KestoSoundPlayer* player, std::uint64_t configValue)
{
    player->slot_pool = nullptr;
    player->complex_pool = nullptr;
    player->element_pool = nullptr;
    player->group_next = nullptr;
    player->group_payload = player;
    player->group.exchange(-1);
    player->elements_head = player->elements_tail = nullptr;
    player->element_count = 0;
    player->playing_head = player->playing_tail = nullptr;
    player->playing_count = 0;
    player->element_defaults = KestoSoundPlaybackRequest{};
    player->last_playback_id = -1;
    player->started = 0;
    player->error = 0;
    qivKestoComplexInfo_NoteStateChange();
    player->sync_with_audio = 0;
    player->voice_callback = nullptr;
    player->voice_callback_user = nullptr;
    player->second_voice_callback = nullptr;
    player->second_voice_callback_user = nullptr;
    player->allocation_value = configValue;
}

std::int32_t qivKestoSoundPlayer_AddWaveId(KestoSoundPlayer* player, void* source, std::int32_t id)
{
    KestoSoundElement* e = AddElement(player, 1);
    if (e == nullptr)
        return -1;
    e->args.wave.source = source;
    e->args.wave.id = id;
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddFile(KestoSoundPlayer* player, void* binder, const char* path)
{
    KestoSoundElement* e = AddElement(player, 2);
    if (e == nullptr)
        return -1;
    e->args.file.binder = binder;
    e->args.file.path = path;
    e->streaming = 1;
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddContentId(KestoSoundPlayer* player, void* source, std::int32_t id)
{
    KestoSoundElement* e = AddElement(player, 3);
    if (e == nullptr)
        return -1;
    e->args.wave.source = source;
    e->args.wave.id = id;
    e->streaming = 1;
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddBankWave(KestoSoundPlayer* player, QivKestoKwbHn bank, std::int32_t id)
{
    KestoSoundElement* e = AddElement(player, 4);
    if (e == nullptr)
        return -1;
    e->args.wave.source = bank;
    e->args.wave.id = id;
    // A bank held in memory plays without streaming.
    const bool inMemory = bank != nullptr && bank->operations->isInMemory(bank) == 1;
    e->streaming = inMemory ? 0 : 1;
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddBankWavePair(KestoSoundPlayer* player, QivKestoKwbHn bank, std::int32_t id,
                                                 QivKestoKwbHn second, std::int32_t secondId)
{
    if (player == nullptr || bank == nullptr || second == nullptr || id < 0 || secondId < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015052122", -2);
        return -1;
    }
    KestoSoundElement* e = AddElement(player, 5);
    if (e == nullptr)
        return -1;
    e->args.pair.bank = bank;
    e->args.pair.second = second;
    e->args.pair.id = id;
    e->args.pair.second_id = secondId;
    e->streaming = 1;
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddSourceObject(KestoSoundPlayer* player, void* source)
{
    KestoSoundElement* e = AddElement(player, 6);
    if (e == nullptr)
        return -1;
    e->args.wave.source = source;
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddSourceByHandle(KestoSoundPlayer* player, void* handle)
{
    KestoSoundElement* e = AddElement(player, 7);
    if (e == nullptr)
        return -1;
    e->args.wave.source = handle;
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddData(KestoSoundPlayer* player, const void* description40)
{
    KestoSoundElement* e = AddElement(player, 8);
    if (e == nullptr)
        return -1;
    std::memcpy(e->args.bytes, description40, sizeof(e->args.bytes));
    return LastIndex(player);
}

std::int32_t qivKestoSoundPlayer_AddValue(KestoSoundPlayer* player, std::int32_t value, std::int64_t value64)
{
    KestoSoundElement* e = AddElement(player, 9);
    if (e == nullptr)
        return -1;
    e->args.value.value = value;
    e->args.value.value64 = value64;
    return LastIndex(player);
}

void qivKestoSoundPlayer_ClearElements(KestoSoundPlayer* player)
{
    QivKestoSlotInfo* slot = player->elements_head;
    while (slot != nullptr) {
        QivKestoSlotInfo* next = slot->next;
        qivKestoSlotInfo_Free(slot);
        slot = next;
    }
    player->elements_head = player->elements_tail = nullptr;
    player->element_count = 0;
}

std::int32_t qivKestoSoundPlayer_GetNumElements(const KestoSoundPlayer* player) { return player->element_count; }

void qivKestoSoundPlayer_SetElementFormat(KestoSoundPlayer* player, std::int32_t index, std::uint32_t format)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->format = format;
}
void qivKestoSoundPlayer_SetElementChannelCount(KestoSoundPlayer* player, std::int32_t index, std::int32_t channels)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->channels = channels;
}
void qivKestoSoundPlayer_SetElementSamplingRate(KestoSoundPlayer* player, std::int32_t index, std::int32_t rate)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->sampling_rate = rate;
}
void qivKestoSoundPlayer_SetElementVoiceLimitGroup(KestoSoundPlayer* player, std::int32_t index, std::int32_t group)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->group = group;
}
void qivKestoSoundPlayer_SetElementParameter(KestoSoundPlayer* player, std::int32_t index, KestoSoundParameter* set)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->parameter = set;
}
void qivKestoSoundPlayer_SetElementFloatSetting(KestoSoundPlayer* player, std::int32_t index, float value)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->float_setting = value;
}
void qivKestoSoundPlayer_SetElementIntSetting(KestoSoundPlayer* player, std::int32_t index, std::int32_t value)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->int_setting = value;
}
void qivKestoSoundPlayer_SetElementSelectionFlag(KestoSoundPlayer* player, std::int32_t index, std::uint8_t flag)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->selection_flag = flag;
}
void qivKestoSoundPlayer_SetElementControlByte(KestoSoundPlayer* player, std::int32_t index, std::uint8_t control)
{
    if (KestoSoundElement* e = ElementAt(player, index))
        e->control = control;
}
void qivKestoSoundPlayer_SetElementIntPair(KestoSoundPlayer* player, std::int32_t index, std::int32_t a,
                                           std::int32_t b)
{
    if (KestoSoundElement* e = ElementAt(player, index)) {
        e->int_pair[0] = a;
        e->int_pair[1] = b;
    }
}
void qivKestoSoundPlayer_SetElementPointerSetting(KestoSoundPlayer* player, std::int32_t index,
                                                  const KestoSoundVoiceSettings* settings, std::int32_t value)
{
    if (KestoSoundElement* e = ElementAt(player, index)) {
        e->settings = settings;
        e->settings_value = static_cast<std::uint16_t>(value);
    }
}

std::int32_t qivKestoSoundPlayer_Start(KestoSoundPlayer* player, KestoSoundParameter* set, std::uint32_t pauseMask,
                                       std::uint32_t pauseValue)
{
    player->started = 1;
    qivKestoComplexInfo_NoteStateChange();
    if (player->element_count == 0)
        return -1;
    KestoComplexInfo* complex = qivKestoComplexInfo_Allocate(player->complex_pool, set);
    if (complex == nullptr)
        return -1;
    KestoElementInfo* first = nullptr;
    std::int32_t index = 0;
    for (QivKestoSlotInfo* slot = player->elements_head; slot != nullptr; slot = slot->next, ++index) {
        const KestoSoundElement* entry = ElementOf(slot);
        KestoElementInfo* e = qivKestoElementInfo_Allocate(player->element_pool, &player->element_defaults, entry, set,
                                                           player->allocation_value);
        if (e == nullptr)
            continue;
        e->index = static_cast<std::uint16_t>(index);
        e->selection_flag = entry->selection_flag;
        std::memcpy(&e->selection_value, &entry->float_setting, sizeof(e->selection_value));
        qivKestoComplexInfo_AddElement(complex, e);
        if (first == nullptr)
            first = e;
    }
    if (first == nullptr) {
        qivKestoComplexInfo_Free(complex, kReasonNoElement);
        return -1;
    }
    qivKestoComplexInfo_SetSyncWithAudio(complex, player->sync_with_audio);
    qivKestoComplexInfo_SetPause(complex, pauseMask, pauseValue);
    complex->phase = 1;
    qivKestoComplexInfo_NoteStateChange();
    AppendPlaying(player, complex);
    const std::int32_t id = qivKestoComplexInfo_GetId(complex);
    if (first->sound_voice != nullptr)
        qivKestoSoundVoice_SetPlayerCallbacks(first->sound_voice, player->voice_callback, player->voice_callback_user,
                                              player->second_voice_callback, player->second_voice_callback_user);
    player->last_playback_id = id;
    return id;
}

std::int32_t qivKestoSoundPlayer_StartDefault(KestoSoundPlayer* player, KestoSoundParameter* set)
{
    return qivKestoSoundPlayer_Start(player, set, 1, 0);
}

std::int32_t qivKestoSoundPlayer_StartWithPause(KestoSoundPlayer* player, KestoSoundParameter* set,
                                                std::uint32_t paused)
{
    return qivKestoSoundPlayer_Start(player, set, 1, paused);
}

void qivKestoSoundPlayer_StopPlayback(KestoSoundPlayer* player, std::int32_t id, std::int32_t reason)
{
    if (KestoComplexInfo* c = FindPlaying(player, id)) {
        UnlinkPlaying(player, c);
        qivKestoComplexInfo_Free(c, reason);
    }
}

void qivKestoSoundPlayer_StopAll(KestoSoundPlayer* player, std::int32_t reason)
{
    while (KestoComplexInfo* c = TakeFirstPlaying(player))
        qivKestoComplexInfo_Free(c, reason);
    player->started = 0;
    player->error = 0;
    qivKestoComplexInfo_NoteStateChange();
}

void qivKestoSoundPlayer_RelogVoices(const KestoSoundPlayer* player)
{
    for (const KestoComplexInfo* c = player->playing_head; c != nullptr; c = c->next)
        qivKestoComplexInfo_RelogVoices(c);
}

void qivKestoSoundPlayer_StopAllElements(KestoSoundPlayer* player, std::int32_t reason)
{
    for (KestoComplexInfo* c = player->playing_head; c != nullptr; c = c->next)
        qivKestoComplexInfo_StopElements(c, reason);
    player->started = 0;
    player->error = 0;
    // The player's status reads them.
    qivKestoComplexInfo_NoteStateChange();
}

std::int32_t qivKestoSoundPlayer_GetPlaybackStatus(const KestoSoundPlayer* player, std::int32_t id)
{
    const KestoComplexInfo* c = FindPlaying(player, id);
    if (c == nullptr)
        return player->started != 0 ? 3 : 0;
    if (c->phase == 0)
        return 0;
    if (c->phase == 4)
        return 2;
    if (c->phase == 5)
        return 3;
    if (c->phase >= 6 || c->phase < 0)
        return 4;
    return 1;
}

std::int64_t qivKestoSoundPlayer_GetPlaybackTime(const KestoSoundPlayer* player, std::int32_t id)
{
    const KestoComplexInfo* c = FindPlaying(player, id);
    return c != nullptr ? qivKestoComplexInfo_GetTime(c) : -1;
}

KestoComplexInfo* qivKestoSoundPlayer_GetComplexInfo(const KestoSoundPlayer* player, std::int32_t id)
{
    return FindPlaying(player, id);
}

QivKestoPlayerHn qivKestoSoundPlayer_GetFirstStreamPlayer(const KestoSoundPlayer* player, std::int32_t id)
{
    const KestoComplexInfo* c = FindPlaying(player, id);
    return c != nullptr ? qivKestoComplexInfo_GetFirstStreamPlayer(c) : nullptr;
}

std::int32_t qivKestoSoundPlayer_IsElementActive(const KestoSoundPlayer* player, std::int32_t id,
                                                 std::int32_t index)
{
    const KestoComplexInfo* c = FindPlaying(player, id);
    return c != nullptr && qivKestoComplexInfo_IsElementActive(c, index) ? 1 : 0;
}

void qivKestoSoundPlayer_SetPlaybackPause(KestoSoundPlayer* player, std::int32_t id, std::uint32_t mask,
                                          std::uint32_t value)
{
    if (KestoComplexInfo* c = FindPlaying(player, id))
        qivKestoComplexInfo_SetPause(c, mask, value);
}

void qivKestoSoundPlayer_StopElements(KestoSoundPlayer* player, std::int32_t id, std::int32_t reason)
{
    if (KestoComplexInfo* c = FindPlaying(player, id))
        qivKestoComplexInfo_StopElements(c, reason);
}

void qivKestoSoundPlayer_StopElement(KestoSoundPlayer* player, std::int32_t id, std::int32_t index,
                                     std::int32_t reason)
{
    if (KestoComplexInfo* c = FindPlaying(player, id))
        qivKestoComplexInfo_StopElement(c, index, reason);
}

std::int32_t qivKestoSoundPlayer_GetStatus(const KestoSoundPlayer* player)
{
    if (player->error != 0)
        return 4;
    if (player->playing_count == 0)
        return player->started != 0 ? 3 : 0;
    for (const KestoComplexInfo* c = player->playing_head; c != nullptr; c = c->next)
        if (c->phase <= 3)
            return 1;
    return 2;
}

void qivKestoSoundPlayer_ClearError(KestoSoundPlayer* player)
{
    player->error = 0;
    qivKestoComplexInfo_NoteStateChange();
}

void qivKestoSoundPlayer_ClearGroupLink(KestoSoundPlayer* player) { player->group_payload = nullptr; }

bool qivKestoSoundPlayer_IsFilePathInUse(const char* path) { return qivKestoSoundVoice_IsFilePathInUse(path); }

void qivKestoSoundPlayer_StopVoicesOfSource(const void* source, std::int32_t reason)
{
    qivKestoSoundVoice_ReleaseWaveBank(source, reason);
}

// ---- execution groups ----

void qivKestoSoundPlayer_JoinGroup(KestoSoundPlayer* player)
{
    if (player->group.load() >= 0)
        return;
    std::int32_t chosen = 0;
    for (std::int32_t g = 1; g < KESTO_SOUND_PLAYER_GROUPS; ++g)
        if (g_groups[g].count < g_groups[chosen].count)
            chosen = g;
    player->group.exchange(chosen);
    qivKestoEx_NoteChange();
    Group& group = g_groups[chosen];
    player->group_next = nullptr;
    if (group.tail != nullptr)
        group.tail->group_next = player;
    else
        group.head = player;
    group.tail = player;
    ++group.count;
}

void qivKestoSoundPlayer_LeaveGroup(KestoSoundPlayer* player)
{
    const std::int32_t was = player->group.exchange(-1);
    if (was >= 0 && was < KESTO_SOUND_PLAYER_GROUPS) {
        qivKestoEx_NoteChange();
        Group& group = g_groups[was];
        KestoSoundPlayer* prev = nullptr;
        for (KestoSoundPlayer* p = group.head; p != nullptr; prev = p, p = p->group_next) {
            if (p != player)
                continue;
            if (prev != nullptr)
                prev->group_next = p->group_next;
            else
                group.head = p->group_next;
            if (group.tail == p)
                group.tail = prev;
            --group.count;
            break;
        }
        player->group_next = nullptr;
    }
    qivKestoSoundPlayer_StopAll(player, kReasonLeaveGroup);
    qivKestoSoundPlayer_ClearElements(player);
}

bool qivKestoSoundPlayer_IsInGroup(const KestoSoundPlayer* player) { return player->group.load() >= 0; }

void qivKestoSoundPlayer_InitializeGroups()
{
    for (Group& group : g_groups)
        group = Group{};
    for (GroupIdleMark& mark : g_idleMarks)
        mark = GroupIdleMark{};
}

void qivKestoSoundPlayer_ExecuteGroup(std::int32_t index)
{
    if (index < 0 || index >= KESTO_SOUND_PLAYER_GROUPS)
        return;
    GroupIdleMark& mark = g_idleMarks[index];
    // Read before anything the steps read: a change made while they run
    // moves the count past it.
    const std::uint64_t changes = qivKestoEx_GetChangeCount();
    const KestoSoundVoiceSharedInputs inputs = qivKestoSoundVoice_ReadSharedInputs();
    const auto now = static_cast<std::int64_t>(qivKestoLog_GetTimeStamp());
    if (mark.valid && mark.changes == changes && mark.inputs == inputs) {
        if (mark.now != now)
            for (KestoSoundPlayer* player = g_groups[index].head; player != nullptr; player = player->group_next) {
                // The players lie apart in memory: ask for the next one's
                // first complex and the line of the one after it, each
                // address read from a line asked for a player earlier.
                if (const KestoSoundPlayer* next = player->group_next; next != nullptr) {
                    qivAlign_Prefetch(next->playing_head, kQivCacheLine);
                    if (const KestoSoundPlayer* after = next->group_next; after != nullptr)
                        qivAlign_Prefetch(&after->group_next, sizeof(after->group_next));
                }
                for (KestoComplexInfo* c = player->playing_head; c != nullptr; c = c->next)
                    qivKestoComplexInfo_StepSettled(c, now);
            }
        mark.now = now;
        return;
    }
    bool settled = true;
    qivKestoSoundVoice_OpenIdleRun(true);
    for (KestoSoundPlayer* player = g_groups[index].head; player != nullptr; player = player->group_next) {
        const std::int32_t rounds = player->playing_count;
        for (std::int32_t i = 0; i < rounds; ++i) {
            KestoComplexInfo* c = TakeFirstPlaying(player);
            if (c == nullptr) {
                qivKestoEx_NoteChange();
                break;
            }
            bool error = false;
            const std::int32_t result = qivKestoComplexInfo_ExecuteServerStep(c, now, true, &error);
            if (error) {
                player->error = 1;
                qivKestoComplexInfo_NoteStateChange();
            }
            if (result < 2) {
                AppendPlaying(player, c);
                settled = settled && c->phase == 4;
            } else {
                qivKestoEx_NoteChange();
                qivKestoComplexInfo_Free(c, result + 15);
                qivKestoSoundVoice_ForgetIdleRun();
            }
        }
    }
    // Others run between two groups' steps.
    qivKestoSoundVoice_OpenIdleRun(false);
    mark.valid = settled && qivKestoEx_GetChangeCount() == changes;
    mark.changes = changes;
    mark.now = now;
    mark.inputs = inputs;
}

void qivKestoSoundPlayer_ExecuteAllGroups()
{
    for (std::int32_t g = 0; g < KESTO_SOUND_PLAYER_GROUPS; ++g)
        qivKestoSoundPlayer_ExecuteGroup(g);
}

void qivKestoSoundPlayer_CheckGroupsAtFinalize()
{
    for (const Group& group : g_groups)
        if (group.count > 0)
            qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                          "E2018022299:KestoSoundPlayer is finalized though some players are still active.");
}

std::int32_t qivKestoSoundPlayer_GetGroupCount(std::int32_t index)
{
    return index >= 0 && index < KESTO_SOUND_PLAYER_GROUPS ? g_groups[index].count : 0;
}
