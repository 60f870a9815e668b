// The result file of the checks and the comparisons they make.

using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;

namespace Korvane
{
    internal sealed class CheckFailed : Exception
    {
        public CheckFailed(string strMessage) : base(strMessage)
        {
        }
    }

    internal sealed class Results
    {
        private static readonly object s_oLock = new object();
        private readonly string m_strFile;
        private string m_strFamily = "";

        public Results(string strFile)
        {
            m_strFile = strFile;
        }

        // The folder checks write their files into.
        public static string strWorkFolder()
        {
            string str = Environment.GetEnvironmentVariable("PLEXA_FLAT_WORK");
            if (string.IsNullOrEmpty(str))
                str = Path.Combine(Path.GetTempPath(), "plexa-flat-" + Environment.ProcessId);
            Directory.CreateDirectory(str);
            return str;
        }

        public void RunFamily(string strFamily, Action<Results> fnRun)
        {
            m_strFamily = strFamily;
            try
            {
                fnRun(this);
            }
            catch (Exception e)
            {
                Write($"FAIL {strFamily} family: {e.GetType().Name} escaped: {e.Message}");
            }
        }

        // One case: "ok" when the body returns, "FAIL" with the first failed comparison or
        // the exception that escaped it.
        public void Case(string strCase, Action fnBody)
        {
            string strLine;
            try
            {
                fnBody();
                strLine = $"ok {m_strFamily} {strCase}";
            }
            catch (CheckFailed e)
            {
                strLine = $"FAIL {m_strFamily} {strCase}: {e.Message}";
            }
            catch (Exception e)
            {
                strLine = $"FAIL {m_strFamily} {strCase}: {e.GetType().Name}: {e.Message}";
            }
            Write(strLine);
        }

        public void Write(string strLine)
        {
            if (string.IsNullOrEmpty(m_strFile))
                return;
            lock (s_oLock)
                File.AppendAllText(m_strFile, strLine.Replace("\n", "\\n") + "\n");
        }

        public static void Expect<T>(T tExpected, T tGot, string strWhat = "")
        {
            if (!EqualityComparer<T>.Default.Equals(tExpected, tGot))
                throw new CheckFailed($"{strWhat}{(strWhat.Length > 0 ? ": " : "")}expected {strShow(tExpected)} got {strShow(tGot)}");
        }

        public static void ExpectTrue(bool b, string strWhat) => Expect(true, b, strWhat);

        public static void ExpectSequence<T>(IEnumerable<T> aExpected, IEnumerable<T> aGot, string strWhat = "")
        {
            if (!aExpected.SequenceEqual(aGot))
                throw new CheckFailed($"{strWhat}{(strWhat.Length > 0 ? ": " : "")}expected [{string.Join(" | ", aExpected.Select(t => strShow(t)))}] got [{string.Join(" | ", aGot.Select(t => strShow(t)))}]");
        }

        // The code throws an APIException whose message holds the text.
        public static void ExpectAPIException(Action fn, string strText)
        {
            try
            {
                fn();
            }
            catch (Kv.APIException e)
            {
                if (!e.Message.Contains(strText))
                    throw new CheckFailed($"expected an error with \"{strText}\" got \"{e.Message}\"");
                return;
            }
            throw new CheckFailed($"expected an error with \"{strText}\" got none");
        }

        private static string strShow<T>(T t) => t switch
        {
            null => "null",
            string str => "\"" + str + "\"",
            double d => d.ToString("R", CultureInfo.InvariantCulture),
            float f => f.ToString("R", CultureInfo.InvariantCulture),
            _ => t.ToString()
        };
    }
}
