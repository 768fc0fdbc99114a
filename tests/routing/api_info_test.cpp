// The three information tables: their rows, in slot order, as display name
// and debug level; their END rows; the names that differ from the slots'.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api_info.h"

namespace {

// The rows written out, apart from the row lists they are generated from.
const char *const dllapi_rows =
    "GameDLLInit 3, DispatchSpawn 9, DispatchThink 16, DispatchUse 9, DispatchTouch 11, "
    "DispatchBlocked 9, DispatchKeyValue 10, DispatchSave 9, DispatchRestore 9, "
    "DispatchObjectCollsionBox 20, SaveWriteFields 9, SaveReadFields 9, SaveGlobalState 9, "
    "RestoreGlobalState 9, ResetGlobalState 9, ClientConnect 3, ClientDisconnect 3, ClientKill 3, "
    "ClientPutInServer 3, ClientCommand 9, ClientUserInfoChanged 11, ServerActivate 3, "
    "ServerDeactivate 3, PlayerPreThink 14, PlayerPostThink 14, StartFrame 18, ParmsNewLevel 9, "
    "ParmsChangeLevel 9, GetGameDescription 9, PlayerCustomization 9, SpectatorConnect 9, "
    "SpectatorDisconnect 9, SpectatorThink 9, Sys_Error 3, PM_Move 13, PM_Init 9, "
    "PM_FindTextureType 9, SetupVisibility 12, UpdateClientData 12, AddToFullPack 16, "
    "CreateBaseline 9, RegisterEncoders 9, GetWeaponData 9, CmdStart 15, CmdEnd 15, "
    "ConnectionlessPacket 9, GetHullBounds 9, CreateInstancedBaselines 9, InconsistentFile 3, "
    "AllowLagCompensation 20";
// Each entry is a display name, one space and the debug level, the same text walked() builds from
// a row, so a change to a name, a level or the order in the tables needs the same change here.
const char *const newapi_rows = "OnFreeEntPrivateData 16, GameShutdown 3, ShouldCollide 9";
// The compiler joins these literals with nothing between them, so each line but the last must end
// in a comma. Without one, two rows would run together into one entry and the comparison would
// fail.
const char *const engine_rows =
    "PrecacheModel 13, PrecacheSound 13, SetModel 18, ModelIndex 34, ModelFrames 9, SetSize 14, "
    "ChangeLevel 9, GetSpawnParms 9, SaveSpawnParms 9, VecToYaw 9, VecToAngles 14, MoveToOrigin 9, "
    "ChangeYaw 9, ChangePitch 9, FindEntityByString 32, GetEntityIllum 9, FindEntityInSphere 16, "
    "FindClientInPVS 19, EntitiesInPVS 9, MakeVectors 40, AngleVectors 9, CreateEntity 13, "
    "RemoveEntity 13, CreateNamedEntity 13, MakeStatic 9, EntIsOnFloor 9, DropToFloor 9, WalkMove 9, "
    "SetOrigin 14, EmitSound 12, EmitAmbientSound 12, TraceLine 20, TraceToss 9, TraceMonsterHull 9, "
    "TraceHull 9, TraceModel 9, TraceTexture 15, TraceSphere 9, GetAimVector 9, ServerCommand 9, "
    "ServerExecute 9, engClientCommand 11, ParticleEffect 9, LightStyle 9, DecalIndex 9, "
    "PointContents 15, MessageBegin 22, MessageEnd 22, WriteByte 30, WriteChar 23, WriteShort 24, "
    "WriteLong 23, WriteAngle 23, WriteCoord 23, WriteString 25, WriteEntity 23, CVarRegister 9, "
    "CVarGetFloat 21, CVarGetString 9, CVarSetFloat 10, CVarSetString 9, AlertMessage 17, "
    "EngineFprintf 17, PvAllocEntPrivateData 14, PvEntPrivateData 9, FreeEntPrivateData 9, "
    "SzFromIndex 9, AllocString 9, GetVarsOfEnt 9, PEntityOfEntOffset 14, EntOffsetOfPEntity 19, "
    "IndexOfEdict 14, PEntityOfEntIndex 17, FindEntityByVars 9, GetModelPtr 14, RegUserMsg 9, "
    "AnimationAutomove 9, GetBonePosition 9, FunctionFromName 9, NameForFunction 9, ClientPrintf 9, "
    "ServerPrint 9, Cmd_Args 13, Cmd_Argv 13, Cmd_Argc 13, GetAttachment 9, CRC32_Init 9, "
    "CRC32_ProcessBuffer 9, CRC32_ProcessByte 9, CRC32_Final 9, RandomLong 16, RandomFloat 14, "
    "SetView 14, Time 9, CrosshairAngle 9, LoadFileForMe 10, FreeFile 10, EndSection 9, "
    "CompareFileTime 9, GetGameDir 9, Cvar_RegisterVariable 9, FadeClientVolume 9, "
    "SetClientMaxspeed 14, CreateFakeClient 9, RunPlayerMove 9, NumberOfEntities 9, "
    "GetInfoKeyBuffer 17, InfoKeyValue 13, SetKeyValue 9, SetClientKeyValue 12, IsMapValid 9, "
    "StaticDecal 9, PrecacheGeneric 9, GetPlayerUserId 10, BuildSoundMsg 9, IsDedicatedServer 9, "
    "CVarGetPointer 9, GetPlayerWONId 9, Info_RemoveKey 9, GetPhysicsKeyValue 15, "
    "SetPhysicsKeyValue 14, GetPhysicsInfoString 15, PrecacheEvent 13, PlaybackEvent 9, "
    "SetFatPVS 31, SetFatPAS 31, CheckVisibility 50, DeltaSetField 37, DeltaUnsetField 38, "
    "DeltaAddEncoder 9, GetCurrentPlayer 45, CanSkipPlayer 14, DeltaFindField 9, "
    "DeltaSetFieldByIndex 37, DeltaUnsetFieldByIndex 38, SetGroupMask 9, "
    "engCreateInstancedBaseline 9, Cvar_DirectSet 9, ForceUnmodified 9, GetPlayerStats 9, "
    "AddServerCommand 3";

// Cuts the text at commas and drops the spaces in front of each piece, so "GameDLLInit 3,
// DispatchSpawn 9" gives two entries. A piece that is empty or only spaces makes find_first_not_of
// return npos, and substr then throws std::out_of_range.
std::vector<std::string> listed(const char *rows) {
    std::vector<std::string> out;
    std::stringstream in(rows);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(item.substr(item.find_first_not_of(' ')));
    return out;
}

// Walks a table as the trace plug-in does: rows up to the one without a name.
std::vector<std::string> walked(const api_info_t *row) {
    std::vector<std::string> out;
    // Only a null name ends the walk, so a table needs its END row to keep the loop in bounds. A
    // null name further up would cut the result short, and the comparison with the written rows
    // would show it.
    for (; row->name; ++row) {
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns a vector.
        EXPECT_EQ(row->trace, mFALSE) << row->name;
        out.push_back(std::string(row->name) + " " + std::to_string(row->loglevel));
    }
    // The loop has left row at the nameless END row, which must carry level 0 and no trace.
    EXPECT_EQ(row->loglevel, 0);
    EXPECT_EQ(row->trace, mFALSE);
    return out;
}

}  // namespace

TEST(ApiInfo, WalkingEachTableGivesItsRowsInSlotOrderUpToEnd) {
    // Comparing whole vectors checks names, levels, order and length at once.
    EXPECT_EQ(walked(api_rows(dllapi_info)), listed(dllapi_rows));
    EXPECT_EQ(walked(api_rows(newapi_info)), listed(newapi_rows));
    EXPECT_EQ(walked(api_rows(engine_info)), listed(engine_rows));
    // The fixed counts catch a row missing from both the table and the text above, which would
    // still compare equal.
    EXPECT_EQ(walked(api_rows(dllapi_info)).size(), 50u);
    EXPECT_EQ(walked(api_rows(newapi_info)).size(), 3u);
    EXPECT_EQ(walked(api_rows(engine_info)).size(), 141u);
    // Ties the member END to the row the walk stops at: fifty rows on from the first, with no gap
    // between the members.
    EXPECT_EQ(&dllapi_info.END, api_rows(dllapi_info) + 50);
}

// The walk sees rows by position only. Reading them by member name catches a row that sits under
// the wrong member.
TEST(ApiInfo, RowsReadByMemberNameTheirSlots) {
    EXPECT_STREQ(dllapi_info.pfnSetAbsBox.name, "DispatchObjectCollsionBox");
    EXPECT_STREQ(dllapi_info.pfnGameInit.name, "GameDLLInit");
    // Both tables have a pfnClientCommand member; the "eng" prefix keeps their display names
    // apart.
    EXPECT_STREQ(dllapi_info.pfnClientCommand.name, "ClientCommand");
    EXPECT_STREQ(engine_info.pfnClientCommand.name, "engClientCommand");
    EXPECT_STREQ(engine_info.pfnCreateInstancedBaseline.name, "engCreateInstancedBaseline");
    EXPECT_EQ(engine_info.pfnCheckVisibility.loglevel, 50);
    EXPECT_EQ(newapi_info.pfnGameShutdown.loglevel, 3);
}

// A set keeps one copy of equal strings, so any clash within or between tables leaves fewer than
// 50 + 3 + 141 = 194 entries.
TEST(ApiInfo, All194NamesDifferAlsoIgnoringCase) {
    std::set<std::string> names;
    for (const api_info_t *table : {api_rows(dllapi_info), api_rows(newapi_info), api_rows(engine_info)})
        for (const api_info_t *row = table; row->name; ++row) {
            std::string lower = row->name;
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF, which a plain char may hold.
            for (char &c : lower)
                c = (char)tolower((unsigned char)c);
            // "ClientCommand" and "engClientCommand" go in as two entries; without the prefix they
            // would be one and the size 193.
            names.insert(lower);
        }
    EXPECT_EQ(names.size(), 194u);
}
