// Listening modes and the routing of command recognitions.
#include "App.h"
#include "Form1.h"

namespace sayo {

void Form1::applyListeningMode() {}
void Form1::EnDisCC(bool) {}
void Form1::EmulateRec(const QString&) {}
void Form1::ActivateF12() {}
void Form1::StartListeningAfterWakeWord() {}
void Form1::AfterCommand(bool) {}
void Form1::setGrammarActive(RecoGrammar*, bool) {}
void Form1::setGrammarEnabled(RecoGrammar*, bool) {}
void Form1::setStatus(const QString&) {}
void Form1::onRecognition(const RecoResult&) {}
void Form1::onFalseRecognition(const RecoResult&) {}
void Form1::tmrStopListening_Timer() {}
void Form1::tmrLowC_Timer() {}

} // namespace sayo
