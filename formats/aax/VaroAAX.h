#pragma once
// The AAX description of Varo and its creation procedure.

#include "platform/aax/IPlugAAX_Describe.h"

constexpr const char* kAaxEffectId = "com.Brisel.aax.BriselVaro";
// Type ids of the two channel configurations: mono ("1-1") and stereo ("2-2").
constexpr AAX_CTypeID kAaxNativeTypeIds[] = {0x49454631, 0x49454632};     // "IEF1", "IEF2"
constexpr AAX_CTypeID kAaxAudioSuiteTypeIds[] = {0x49454131, 0x49454132}; // "IEA1", "IEA2"
// The condition every failing registration step reports to the host's assertion service.
constexpr const char* kAaxAssertion = "err == AAX_SUCCESS";

// Describes the effect into the collection: names, category, the two configurations, the two procedures,
// the effect id, manufacturer and package version. AAX_SUCCESS, or the failing results ORed.
AAX_Result DescribeAaxEffect(AAX_ICollection* collection);

// Fills a setup record that has its defaults for configuration index.
void FillAaxSetupInfo(int index, const iplug::AAXChannelLayout& layout, AAX_CTypeID nativeTypeId,
                      AAX_CTypeID audioSuiteTypeId, iplug::AAX_SIPlugSetupInfo& setup);

// Procedure 0: a new instance, as its effect-parameters object (iplug::AAX_CIPlugParameters), or null when
// none could be made.
AAX_IEffectParameters* CreateAaxEffectParameters();
