/*
 * States that turn a stored fact into a yes or no: on entry each one reads its source and hands
 * the result to Answer, keeping nothing itself. The first needs both the accepted terms and a set
 * age, the second asks the injected shell services.
 */
#include "ZibbleRaiders/HSM/Flow/FirstRunStates.h"

#include <ZibbleRaiders/Settings/AgeRecord.h>
#include <ZibbleRaiders/TermsOfService/ConsentGates.h>

namespace ZibbleRaiders::HSM {

bool CheckFirstRunAnswered::Answered() {
  // A run that ended between the two answers asks again: the terms screen then passes at once.
  return TermsOfService::TermsOfServiceHandler::TermsOfServiceAccepted() && Settings::AgeRecord::IsAgeSet();
}

void CheckFirstRunAnswered::OnStateEnter(IEntryPoint*) { Answer(Answered()); }

void CheckFirstRunAnswered::Reflect(Zr::ClassBuilder<CheckFirstRunAnswered>& c) {
  c.Name("ZibbleRaiders.HSM.CheckFirstRunAnswered").Base<CheckState>();
  AddPoints(c);
}

void CheckPracticeMatchCompleted::OnStateEnter(IEntryPoint*) {
  // Throws instead of answering false, which would look like a practice match not yet played.
  if (!m_services) throw Zr::InvalidOperationException("CheckPracticeMatchCompleted: no shell services");
  Answer(m_services->IsPracticeMatchCompleted());
}

void CheckPracticeMatchCompleted::Reflect(Zr::ClassBuilder<CheckPracticeMatchCompleted>& c) {
  c.Name("ZibbleRaiders.HSM.CheckPracticeMatchCompleted")
      .Base<CheckState>()
      .Inject<&CheckPracticeMatchCompleted::m_services>("m_services");
  AddPoints(c);
}

}  // namespace ZibbleRaiders::HSM
