#pragma once
// Installs a test double as the one instance of a Singleton service for the life of
// this object: the service's current instance is destroyed first (so the double is
// the only one), and the double is destroyed at the end unless the code under test
// destroyed it already. Doubles record into a log the test owns, which outlives them.

#include <utility>

namespace testdouble {

template <class Service, class Double>
class SingletonDouble {
 public:
  template <class... Arguments>
  explicit SingletonDouble(Arguments&&... arguments) {
    Service::DestroyInstance();
    m_double = new Double(std::forward<Arguments>(arguments)...);
    Service::ExchangeInstance(m_double);
  }
  ~SingletonDouble() {
    if (Service::HasInstance() && Service::GetInstance() == m_double) Service::DestroyInstance();
  }
  SingletonDouble(const SingletonDouble&) = delete;
  SingletonDouble& operator=(const SingletonDouble&) = delete;

 private:
  Double* m_double = nullptr;
};

}  // namespace testdouble
