// An index file that reaches into the records of the service.

#include "protocol/feedback.hpp"
