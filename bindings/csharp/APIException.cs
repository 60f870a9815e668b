// The error an engine call reported, thrown by the wrappers while API.bExceptionsEnabled().

using System;

namespace Kv
{
    public class APIException : Exception
    {
        public APIException(string strMessage) : base(strMessage)
        {
        }
    }
}
