// The two families of sibling programs side by side.
#include "clients/siblingclient_p.h"

namespace KQ {
namespace detail {
namespace {

// Trading family: the trading client and QvRoClient start QvRoClient;
// QvRoClient and QvMiniPdr start each other.
EClinetType tradingOther(EClinetType self)
{
    return self == ECT_PDR ? ECT_MINI_PDR : ECT_PDR;
}

const char* tradingProgram(EClinetType type)
{
    switch (type) {
    case ECT_MINI_PDR:
        return "QvMiniPdr";
    case ECT_WEXA:
        return "QvWexaClient";
    default:
        return "QvRoClient";
    }
}

const char* tradingLink(EClinetType type)
{
    switch (type) {
    case ECT_MINI_PDR:
        return "linkMini";
    case ECT_HN:
        return "linkHN";
    default:
        return "linkPdr";
    }
}

const char* tradingMarker(EClinetType type)
{
    switch (type) {
    case ECT_PDR:
        return "completePdr";
    case ECT_MINI_PDR:
        return "completeMini";
    default:
        return nullptr;
    }
}

// Management client: the trading client starts QvWexaClient, whatever the type.
EClinetType wexaOther(EClinetType)
{
    return ECT_WEXA;
}

const char* wexaProgram(EClinetType)
{
    return "QvWexaClient";
}

const char* wexaLink(EClinetType)
{
    return "linkWexa";
}

const char* wexaMarker(EClinetType type)
{
    return type == ECT_WEXA ? "completeWexa" : nullptr;
}

} // namespace

const SiblingTraits& tradingFamilyTraits()
{
    static const SiblingTraits traits = {
        "KQ::CMultiClientManager",
        "",
        "QvRoClient",
        "multiclientsetting",
        ECT_TRADE,
        true,  // autoStartStrategy
        false, // managementLink
        false, // runningTestsConfiguredPath
        tradingOther,
        tradingProgram,
        tradingLink,
        tradingMarker,
    };
    return traits;
}

const SiblingTraits& managementClientTraits()
{
    static const SiblingTraits traits = {
        "KQ::CMultiWexaClientManager",
        "wexa ",
        "QvWexaClient",
        "multiwexaclientsetting",
        ECT_WEXA,
        false, // autoStartStrategy
        true,  // managementLink
        true,  // runningTestsConfiguredPath
        wexaOther,
        wexaProgram,
        wexaLink,
        wexaMarker,
    };
    return traits;
}

} // namespace detail
} // namespace KQ
