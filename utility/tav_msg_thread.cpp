// Placeholder until the message thread is built.
#include "platform/tav_msg_thread.h"

struct TavEvent::State {};
TavEvent::TavEvent() : state_(nullptr) {}
TavEvent::~TavEvent() = default;
void TavEvent::Set() {}
void TavEvent::Wait() {}

struct TavMsgThread::State {};
TavMsgThread::TavMsgThread() : state_(nullptr) {}
TavMsgThread::~TavMsgThread() = default;
uint32_t TavMsgThread::CreateThread(uint32_t) { return 0; }
uint32_t TavMsgThread::PutThreadMsg(uint32_t, uint32_t, void*, TavEvent*) { return 1; }
uint32_t TavMsgThread::WaitForThreadExit(uint32_t*) { return 0; }

CTavSceneChgNotifyMsgThread::CTavSceneChgNotifyMsgThread(ITavSceneChangeNotify* sink)
    : sink_(sink) {}
CTavSceneChgNotifyMsgThread::~CTavSceneChgNotifyMsgThread() = default;
void CTavSceneChgNotifyMsgThread::OnThreadMsg(uint32_t, uint32_t, void*) {}
